#include "collect/restricted_unlocks.h"

#include "collect/collectors.h"
#include "web/gbk_codec.h"

RestrictedUnlocks::RestrictedUnlocks() : F10Collector("限售解禁数据更新完毕！") {}

std::vector<F10Row> RestrictedUnlocks::rowsOfStock(const JsonDocument& document, int pass, int nextRowIndex) const {
    if (pass == 2) {
        return RowPair(nextRowIndex, 223, {document.GetText("xsjj[0].jjgzltgbbl"), document.GetText("xsjj[0].gplx")});
    }
    std::string quantity = document.GetText("xsjj[0].jjsl");
    std::string date = quantity.empty() ? Gbk("该公司暂无限售解禁") : document.GetText("xsjj[0].jjsj");
    return RowPair(nextRowIndex, 221, {std::move(date), std::move(quantity)});
}

void CollectRestrictedUnlocks(CollectionRun& run) {
    RestrictedUnlocks().collect(run);
}
