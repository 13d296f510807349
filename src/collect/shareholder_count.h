#pragma once

#include <vector>

#include "collect/category_row.h"
#include "sources/stock_source.h"

// Category 8: the latest shareholder count: number of shareholders and circulating shares per
// shareholder (`firstNumber` and the next), then share price and concentration of holdings (the
// two after).
std::vector<CategoryRow> ShareholderCountRows(const HolderCount& count, int pass, int nextRowIndex, int firstNumber);
