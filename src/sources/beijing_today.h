#pragma once

#include <string>

// Today's date in Beijing (UTC+8, no daylight saving), "2026-12-22": the sites keep its calendar.
std::string TodayInBeijing();
