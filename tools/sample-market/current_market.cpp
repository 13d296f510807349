#include "current_market.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <set>

#include "market_format.h"

namespace {

const char* QuarterEnd(int quarter) {
    static const char* const kEnds[] = {"03-31", "06-30", "09-30", "12-31"};
    return kEnds[quarter];
}

bool IsQuarterEnd(const std::string& date) {
    const std::string monthDay = date.substr(5, 5);
    return monthDay == "03-31" || monthDay == "06-30" || monthDay == "09-30" || monthDay == "12-31";
}

// Day numbers count from a Thursday: (n + 3) % 7 is 0 on Mondays.
bool IsWeekday(std::int64_t day) {
    return (day + 3) % 7 < 5;
}

std::int64_t LatestWeekday(std::int64_t day) {
    while (!IsWeekday(day)) --day;
    return day;
}

// Quarters counted from year 0: 2024-09-30 is 2024 * 4 + 2.
int QuarterIndex(const std::string& date) {
    return std::stoi(date.substr(0, 4)) * 4 + (std::stoi(date.substr(5, 2)) - 1) / 3;
}

// How the legacy calendar maps onto today's, fixed by the trade date. Report periods move by
// whole quarters: the legacy newest period (2024-09-30) becomes the quarter before the newest
// quarter end on or before the trade date, the one most companies have filed. Every other day
// (unlocks, notices, holder-count period ends, the schedule's days) moves by as many days as the
// trade date moved from the legacy trade day, so it keeps its distance to the trade date. On
// 2026-10-15 both shifts are 638 days.
struct Calendar {
    std::atomic<std::int64_t> tradeDay{0};
    std::atomic<int> quarterShift{0};
    std::atomic<std::int64_t> dayShift{0};

    Calendar() { set(TodaysMarket::defaultTradeDay()); }

    void set(std::int64_t day) {
        const std::string date = FormatDate(day);
        int newest = QuarterIndex(date);  // the quarter the day is in; its end may be ahead
        if (!IsQuarterEnd(date)) --newest;
        tradeDay = day;
        dayShift = day - DayNumber(2025, 1, 15);
        quarterShift = newest - 1 - QuarterIndex("2024-09-30");
    }
};

Calendar& TheCalendar() {
    static Calendar calendar;
    return calendar;
}

}  // namespace

namespace TodaysMarket {

std::int64_t defaultTradeDay() {
    const auto beijing = std::chrono::system_clock::now() + std::chrono::hours(8);  // no daylight saving
    return LatestWeekday(std::chrono::floor<std::chrono::days>(beijing).time_since_epoch().count());
}

bool isDate(const std::string& date) {
    int year = 0;
    unsigned month = 0;
    unsigned day = 0;
    if (date.size() != 10 || date[4] != '-' || date[7] != '-' ||
        std::sscanf(date.c_str(), "%4d-%2u-%2u", &year, &month, &day) != 3 || year < 1990 || year > 9000) {
        return false;
    }
    return std::chrono::year_month_day{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}}.ok();
}

void setTradeDate(const std::string& date) {
    TheCalendar().set(isDate(date) ? LatestWeekday(dayNumberOf(date)) : defaultTradeDay());
}

std::string tradeDate() {
    return FormatDate(tradeDay());
}

std::int64_t tradeDay() {
    return TheCalendar().tradeDay;
}

std::int64_t dayNumberOf(const std::string& date) {
    return DayNumber(std::stoi(date.substr(0, 4)), std::stoi(date.substr(5, 2)), std::stoi(date.substr(8, 2)));
}

std::string quarterAfter(const std::string& quarterEnd, int quarters) {
    const int index = QuarterIndex(quarterEnd) + quarters;
    return std::to_string(index / 4) + "-" + QuarterEnd(index % 4);
}

std::string periodOf(const std::string& legacyDate) {
    if (!IsQuarterEnd(legacyDate)) return dayOf(legacyDate);
    return quarterAfter(legacyDate, TheCalendar().quarterShift);
}

std::string dayOf(const std::string& legacyDate) {
    return FormatDate(dayNumberOf(legacyDate) + TheCalendar().dayShift);
}

std::string legacyDayOf(const std::string& date) {
    return FormatDate(dayNumberOf(date) - TheCalendar().dayShift);
}

std::string dateOfDay(int day) {
    std::int64_t at = tradeDay();
    for (int left = day; left > 0;) {
        ++at;
        if (IsWeekday(at)) --left;
    }
    return FormatDate(at);
}

std::vector<SampleStock> stocks(std::vector<SampleStock> legacy) {
    std::set<std::string> taken;
    for (const SampleStock& s : legacy) taken.insert(s.code);
    int next = 920000;
    for (SampleStock& s : legacy) {
        if (s.exchangePrefix != "bj" || s.code.starts_with("92")) continue;
        while (taken.contains(std::to_string(next))) ++next;
        s.code = std::to_string(next);
        taken.insert(s.code);
    }
    std::stable_sort(legacy.begin(), legacy.end(),
                     [](const SampleStock& a, const SampleStock& b) { return a.code < b.code; });
    return legacy;
}

}  // namespace TodaysMarket
