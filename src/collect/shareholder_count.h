#pragma once

#include <vector>

#include "collect/f10_collector.h"

// Category 8: the latest shareholder count: number of shareholders and circulating shares per
// shareholder (229, 230), then share price and concentration of holdings (231, 232).
class ShareholderCount : public F10Collector {
public:
    ShareholderCount();
    Sourced<std::vector<F10Row>> rowsOfStock(StockSource& source, const UniverseStock& stock, int pass,
                                             int nextRowIndex) const override;
    static std::vector<F10Row> Rows(const HolderCount& count, int pass, int nextRowIndex);
};
