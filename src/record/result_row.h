#pragma once

#include <array>
#include <string>

// One row of the result list and of the store: six GBK text cells (cell 1 always empty;
// 2 market flag; 3 code; 4 data number; 5 text; 6 number).
using ResultRow = std::array<std::string, 6>;
