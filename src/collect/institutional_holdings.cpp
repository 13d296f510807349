#include "collect/institutional_holdings.h"

#include "collect/collectors.h"

InstitutionalHoldings::InstitutionalHoldings() : F10Collector("机构持股数据更新完毕！") {}

std::vector<F10Row> InstitutionalHoldings::rowsOfStock(const JsonDocument& document, int pass, int nextRowIndex) const {
    if (pass == 2) {
        return RowPair(nextRowIndex, 227, {document.GetText("zlcc[0].zltgbbl"), document.GetText("zlcc[0].zltgbl")});
    }
    return RowPair(nextRowIndex, 225, {document.GetText("zlcc[0].ccgs"), document.GetText("zlcc[0].ccjs")});
}

void CollectInstitutionalHoldings(CollectionRun& run) {
    InstitutionalHoldings().collect(run);
}
