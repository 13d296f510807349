#pragma once

#include <vector>

#include "collect/category_row.h"
#include "sources/stock_source.h"
#include "sources/stock_value.h"

// The one per-stock step of every category: the value of the pass's kind asked of the source
// (StockSource::ask), and the rows made of it in `pass` (1 or 2), the first of which will be row
// `nextRowIndex` (1-based) of the result list; rows that carry their own data numbers count from
// `firstDataNumber`, the first of the category's. Rows are made even of a failed ask's empty value.
std::vector<CategoryRow> RowsOfValue(const StockValue& value, int pass, int nextRowIndex, int firstDataNumber);
