#pragma once

#include <string>

// The TDX market cell of a code: "1" Shanghai, "0" Shenzhen, "2" Beijing (920xxx, 921xxx and
// the older 4xxxxx and 8xxxxx codes); empty for a code of none of them.
std::string MarketCellOfCode(const std::string& code);
