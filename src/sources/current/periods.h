#pragma once

#include <string>
#include <vector>

// The last `count` quarter ends on or before `today` ("2026-12-22"), newest first:
// 2026-09-30, 2026-06-30, 2026-03-31, 2025-12-31, …; none for a malformed date.
std::vector<std::string> QuarterEndsUpTo(const std::string& today, int count);
