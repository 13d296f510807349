#include "sources/beijing_today.h"

#include <chrono>
#include <cstdio>

std::string TodayInBeijing() {
    using namespace std::chrono;
    const year_month_day date{floor<days>(system_clock::now() + hours(8))};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}
