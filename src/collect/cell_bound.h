#pragma once

#include <cstddef>
#include <string>

// The most bytes a collected cell keeps: a server cannot make a row grow without bound.
inline constexpr size_t kMaxCellBytes = 4096;

// `gbk` cut to at most kMaxCellBytes on a character boundary; `cut` is counted up when it was.
std::string BoundCell(std::string gbk, int& cut);
