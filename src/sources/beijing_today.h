#pragma once

#include <chrono>
#include <string>

// The calendar day in Beijing (UTC+8, no daylight saving) at `at`: the sites keep its calendar.
inline std::chrono::sys_days BeijingDay(std::chrono::sys_seconds at) {
    return std::chrono::floor<std::chrono::days>(at + std::chrono::hours(8));
}

// A calendar day as the sites and the store write it, "2026-12-22".
std::string DayText(std::chrono::sys_days day);

// Today's date in Beijing, "2026-12-22".
std::string TodayInBeijing();
