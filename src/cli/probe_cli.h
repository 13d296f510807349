#pragma once

#include <ostream>

// haldrun-cli probe [--save DIR] [--today YYYY-MM-DD] [--settings FILE] [--set KEY=VALUE]...
// One request to each of today's sources, printed as a table on `out`; 0 when all are ok,
// 1 when one is not, 2 for bad usage or settings.
int RunProbeCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
