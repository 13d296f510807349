#include "collect/restricted_unlocks.h"

#include "collect/collectors.h"
#include "web/gbk_codec.h"

RestrictedUnlocks::RestrictedUnlocks() : F10Collector(6) {}

Sourced<std::vector<F10Row>> RestrictedUnlocks::rowsOfStock(StockSource& source, const UniverseStock& stock, int pass,
                                                            int nextRowIndex) const {
    return RowsOfAnswer(source.nextUnlock(stock),
                        [&](const std::optional<Unlock>& unlock) { return Rows(unlock, pass, nextRowIndex); });
}

std::vector<F10Row> RestrictedUnlocks::Rows(const std::optional<Unlock>& unlock, int pass, int nextRowIndex) {
    const Unlock none;
    const Unlock& next = unlock ? *unlock : none;
    if (pass == 2) return RowPair(nextRowIndex, 223, {next.ratio, next.shareType});
    std::string date = next.quantity.empty() ? Gbk("该公司暂无限售解禁") : next.date;
    return RowPair(nextRowIndex, 221, {std::move(date), next.quantity});
}

void CollectRestrictedUnlocks(CollectionRun& run) {
    RestrictedUnlocks().collect(run);
}
