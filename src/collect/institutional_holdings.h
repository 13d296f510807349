#pragma once

#include <vector>

#include "collect/category_row.h"
#include "sources/stock_source.h"

// Category 7: the all-institutions holding of the latest period: shares held and number of
// institutions (`firstNumber` and the next), then the two holding ratios as the source writes
// them (the two after).
std::vector<CategoryRow> InstitutionalHoldingRows(const Holdings& holdings, int pass, int nextRowIndex,
                                                  int firstNumber);
