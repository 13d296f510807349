#include "collect/shareholder_count.h"

#include "collect/collectors.h"

ShareholderCount::ShareholderCount() : F10Collector(8) {}

Sourced<std::vector<F10Row>> ShareholderCount::rowsOfStock(StockSource& source, const UniverseStock& stock, int pass,
                                                           int nextRowIndex) const {
    return RowsOfAnswer(source.holderCount(stock),
                        [&](const HolderCount& count) { return Rows(count, pass, nextRowIndex); });
}

std::vector<F10Row> ShareholderCount::Rows(const HolderCount& count, int pass, int nextRowIndex) {
    if (pass == 2) return RowPair(nextRowIndex, 231, {count.price, count.concentration});
    return RowPair(nextRowIndex, 229, {count.holders, count.sharesPerHolder});
}

void CollectShareholderCount(CollectionRun& run) {
    ShareholderCount().collect(run);
}
