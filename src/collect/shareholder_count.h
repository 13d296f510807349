#pragma once

#include <vector>

#include "collect/category_row.h"
#include "sources/stock_source.h"

// Category 8: the latest shareholder count: number of shareholders and circulating shares per
// shareholder (229, 230), then share price and concentration of holdings (231, 232).
std::vector<CategoryRow> ShareholderCountRows(const HolderCount& count, int pass, int nextRowIndex);
