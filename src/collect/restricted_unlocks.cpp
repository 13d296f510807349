#include "collect/restricted_unlocks.h"

#include "web/gbk_codec.h"

std::vector<CategoryRow> RestrictedUnlockRows(const std::optional<Unlock>& unlock, int pass, int nextRowIndex,
                                              int firstNumber) {
    const Unlock none;
    const Unlock& next = unlock ? *unlock : none;
    if (pass == 2) return RowPair(nextRowIndex, firstNumber + 2, {next.ratio, next.shareType});
    std::string date = next.quantity.empty() ? Gbk("该公司暂无限售解禁") : next.date;
    return RowPair(nextRowIndex, firstNumber, {std::move(date), next.quantity});
}
