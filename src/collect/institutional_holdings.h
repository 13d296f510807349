#pragma once

#include <vector>

#include "collect/f10_collector.h"

// Category 7: the all-institutions holding of the latest period: shares held and number of
// institutions (225, 226), then the two holding ratios as the source writes them (227, 228).
class InstitutionalHoldings : public F10Collector {
public:
    InstitutionalHoldings();
    Sourced<std::vector<F10Row>> rowsOfStock(StockSource& source, const UniverseStock& stock, int pass,
                                             int nextRowIndex) const override;
    static std::vector<F10Row> Rows(const Holdings& holdings, int pass, int nextRowIndex);
};
