#pragma once

#include <vector>

#include "collect/f10_collector.h"

// Category 8: the first entry of "gdrs": number of shareholders and circulating shares per
// shareholder (229, 230), then share price and concentration of holdings (231, 232).
class ShareholderCount : public F10Collector {
public:
    ShareholderCount();
    std::vector<F10Row> rowsOfStock(const JsonDocument& document, int pass, int nextRowIndex) const override;
};
