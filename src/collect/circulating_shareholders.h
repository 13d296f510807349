#pragma once

#include <string>
#include <vector>

#include "collect/category_row.h"
#include "sources/stock_source.h"

// Category 5: per holder of the first listed period (the first ten), its name and shares in
// 万股 (pass 1, data numbers `firstNumber` on), then its change and share of the circulating
// capital (pass 2, ten numbers later). The numbering restarts with every stock.
std::vector<CategoryRow> CirculatingShareholderRows(const std::vector<Holder>& holders, int pass, int firstNumber);

// The pass-2 text of a holder: "不变", "新进", "增加 <万股>万股 <ratio>", "减少 <万股>万股 <ratio>",
// or empty.
std::string HolderChangeText(const Holder& holder);
