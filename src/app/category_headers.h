#pragma once

#include <QString>
#include <array>

// The result list's header texts for a category: what its rows hold in the market, code, data
// number, text and number cells.
std::array<QString, 5> CategoryHeaders(int category);
