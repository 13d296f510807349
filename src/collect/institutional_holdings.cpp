#include "collect/institutional_holdings.h"

#include "collect/collectors.h"

InstitutionalHoldings::InstitutionalHoldings() : F10Collector(7) {}

Sourced<std::vector<F10Row>> InstitutionalHoldings::rowsOfStock(StockSource& source, const UniverseStock& stock,
                                                                int pass, int nextRowIndex) const {
    return RowsOfAnswer(source.holdings(stock),
                        [&](const Holdings& holdings) { return Rows(holdings, pass, nextRowIndex); });
}

std::vector<F10Row> InstitutionalHoldings::Rows(const Holdings& holdings, int pass, int nextRowIndex) {
    if (pass == 2) return RowPair(nextRowIndex, 227, {holdings.circulatingRatio, holdings.totalRatio});
    return RowPair(nextRowIndex, 225, {holdings.shares, holdings.institutions});
}

void CollectInstitutionalHoldings(CollectionRun& run) {
    InstitutionalHoldings().collect(run);
}
