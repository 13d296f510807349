#include "current_market.h"

#include <algorithm>
#include <set>

#include "market_format.h"

namespace {

constexpr int kQuarterShift = 7;  // 2024-09-30 -> 2026-06-30

const char* QuarterEnd(int quarter) {
    static const char* const kEnds[] = {"03-31", "06-30", "09-30", "12-31"};
    return kEnds[quarter];
}

bool IsQuarterEnd(const std::string& date) {
    const std::string monthDay = date.substr(5, 5);
    return monthDay == "03-31" || monthDay == "06-30" || monthDay == "09-30" || monthDay == "12-31";
}

// Days from the legacy newest period to today's newest complete one.
std::int64_t DayShift() {
    return TodaysMarket::dayNumberOf(TodaysMarket::quarterAfter("2024-09-30", kQuarterShift)) - DayNumber(2024, 9, 30);
}

}  // namespace

namespace TodaysMarket {

const std::string& tradeDate() {
    static const std::string date = "2026-10-15";
    return date;
}

std::int64_t tradeDay() {
    return dayNumberOf(tradeDate());
}

std::int64_t dayNumberOf(const std::string& date) {
    return DayNumber(std::stoi(date.substr(0, 4)), std::stoi(date.substr(5, 2)), std::stoi(date.substr(8, 2)));
}

std::string quarterAfter(const std::string& quarterEnd, int quarters) {
    const int index = std::stoi(quarterEnd.substr(0, 4)) * 4 + (std::stoi(quarterEnd.substr(5, 2)) - 1) / 3 + quarters;
    return std::to_string(index / 4) + "-" + QuarterEnd(index % 4);
}

std::string periodOf(const std::string& legacyDate) {
    if (!IsQuarterEnd(legacyDate)) return dayOf(legacyDate);
    return quarterAfter(legacyDate, kQuarterShift);
}

std::string dayOf(const std::string& legacyDate) {
    return FormatDate(dayNumberOf(legacyDate) + DayShift());
}

std::string legacyDayOf(const std::string& date) {
    return FormatDate(dayNumberOf(date) - DayShift());
}

std::string dateOfDay(int day) {
    std::int64_t at = tradeDay();
    // Day numbers count from a Thursday: (n + 3) % 7 is 0 on Mondays.
    for (int left = day; left > 0;) {
        ++at;
        if ((at + 3) % 7 < 5) --left;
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
