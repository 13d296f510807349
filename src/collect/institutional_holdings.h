#pragma once

#include <vector>

#include "collect/f10_collector.h"

// Category 7: the first entry of "zlcc": shares held and number of institutions (225, 226),
// then the two holding ratios as the source writes them (227, 228).
class InstitutionalHoldings : public F10Collector {
public:
    InstitutionalHoldings();
    std::vector<F10Row> rowsOfStock(const JsonDocument& document, int pass, int nextRowIndex) const override;
};
