#pragma once

#include <optional>
#include <vector>

#include "collect/f10_collector.h"

// Category 6: the next unlock: date and quantity (221, 222), then the share of the circulating
// capital and the type of the shares (223, 224). A stock without an unlock quantity says
// "该公司暂无限售解禁" in its first pass-1 row.
class RestrictedUnlocks : public F10Collector {
public:
    RestrictedUnlocks();
    Sourced<std::vector<F10Row>> rowsOfStock(StockSource& source, const UniverseStock& stock, int pass,
                                             int nextRowIndex) const override;
    static std::vector<F10Row> Rows(const std::optional<Unlock>& unlock, int pass, int nextRowIndex);
};
