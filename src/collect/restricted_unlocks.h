#pragma once

#include <vector>

#include "collect/f10_collector.h"

// Category 6: the first unlock entry of "xsjj": date and quantity (221, 222), then the share
// of the circulating capital and the type of the shares (223, 224). A stock without an
// unlock quantity says "该公司暂无限售解禁" in its first pass-1 row.
class RestrictedUnlocks : public F10Collector {
public:
    RestrictedUnlocks();
    std::vector<F10Row> rowsOfStock(const JsonDocument& document, int pass, int nextRowIndex) const override;
};
