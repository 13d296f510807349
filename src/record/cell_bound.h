#pragma once

#include <cstddef>
#include <string>

#include "sources/stock_value.h"

// The most bytes a collected cell keeps: a server cannot make a row grow without bound.
inline constexpr size_t kMaxCellBytes = 4096;

// `gbk` cut to at most kMaxCellBytes on a character boundary; `cut` is counted up when it was.
std::string BoundCell(std::string gbk, int& cut);

// Every text of `value` cut as BoundCell cuts a cell, and its lists kept to what rows can show,
// before the value is used or stored: the rows made of it come out as from the whole value.
// `cut` counts the texts that were cut.
void BoundValue(StockValue& value, int& cut);
