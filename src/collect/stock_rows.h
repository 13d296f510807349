#pragma once

#include <array>
#include <string>
#include <vector>

#include "record/stock_value.h"
#include "sources/stock_source.h"

// One row a category writes for a stock; the market and code cells come from the stock.
struct CategoryRow {
    std::string dataNumber;  // empty where the category's DataNumberRule sets it
    std::string text;        // GBK
    std::string number;      // GBK
};

// The one per-stock step of every category: the value of the pass's kind asked of the source...
Sourced<StockValue> AskValue(StockSource& source, const UniverseStock& stock, ValueKind kind);

// ...and the rows made of it in `pass` (1 or 2), the first of which will be row `nextRowIndex`
// (1-based) of the result list. Rows are made even of a failed ask's empty value.
std::vector<CategoryRow> RowsOfValue(const StockValue& value, int pass, int nextRowIndex);

// The two rows per pass of categories 6 to 8. `texts` holds the first and the second variant,
// numbered `firstNumber` and `firstNumber` + 1; an odd row index takes the first variant,
// an even one the second.
std::vector<CategoryRow> RowPair(int nextRowIndex, int firstNumber, const std::array<std::string, 2>& texts);
