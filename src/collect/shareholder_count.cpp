#include "collect/shareholder_count.h"

#include "collect/collectors.h"

ShareholderCount::ShareholderCount() : F10Collector("股东人数数据更新完毕！") {}

std::vector<F10Row> ShareholderCount::rowsOfStock(const JsonDocument& document, int pass, int nextRowIndex) const {
    if (pass == 2) {
        return RowPair(nextRowIndex, 231, {document.GetText("gdrs[0].gj"), document.GetText("gdrs[0].cmjzd")});
    }
    return RowPair(nextRowIndex, 229, {document.GetText("gdrs[0].gdrs"), document.GetText("gdrs[0].rjltg")});
}

void CollectShareholderCount(CollectionRun& run) {
    ShareholderCount().collect(run);
}
