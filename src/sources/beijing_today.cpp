#include "sources/beijing_today.h"

#include <chrono>
#include <cstdio>

std::string DayText(std::chrono::sys_days day) {
    const std::chrono::year_month_day date{day};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

std::string TodayInBeijing() {
    using namespace std::chrono;
    return DayText(BeijingDay(floor<seconds>(system_clock::now())));
}
