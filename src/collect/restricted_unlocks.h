#pragma once

#include <optional>
#include <vector>

#include "collect/category_row.h"
#include "sources/stock_source.h"

// Category 6: the next unlock: date and quantity (`firstNumber` and the next), then the share of
// the circulating capital and the type of the shares (the two after). A stock without an unlock
// quantity says "该公司暂无限售解禁" in its first pass-1 row.
std::vector<CategoryRow> RestrictedUnlockRows(const std::optional<Unlock>& unlock, int pass, int nextRowIndex,
                                              int firstNumber);
