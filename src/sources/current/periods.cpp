#include "sources/current/periods.h"

#include <chrono>
#include <cstdio>
#include <map>

std::vector<std::string> QuarterEndsUpTo(const std::string& today, int count) {
    std::vector<std::string> ends;
    int year = 0;
    int month = 0;
    int day = 0;
    if (today.size() != 10 || std::sscanf(today.c_str(), "%4d-%2d-%2d", &year, &month, &day) != 3 || month < 1 ||
        month > 12 || year < 1900 || year > 9999) {
        return ends;
    }
    static constexpr const char* kEnds[] = {"03-31", "06-30", "09-30", "12-31"};
    static constexpr int kEndDay[] = {31, 30, 30, 31};
    int quarter = (month - 1) / 3;  // the quarter today is in; its end may be still ahead
    if (month != quarter * 3 + 3 || day < kEndDay[quarter]) --quarter;
    for (int i = 0; i < count; ++i) {
        if (quarter < 0) {
            quarter = 3;
            --year;
        }
        char text[16];
        std::snprintf(text, sizeof text, "%04d-%s", year, kEnds[quarter]);
        ends.emplace_back(text);
        --quarter;
    }
    return ends;
}

PeriodChoice ChooseReportPeriod(const std::string& today, PeriodBasis basis,
                                const std::function<long long(const std::string&)>& count) {
    constexpr int kProbed = 8;  // two years of quarter ends
    const size_t step = basis == PeriodBasis::YearBefore ? 4 : 1;
    const std::vector<std::string> periods = QuarterEndsUpTo(today, kProbed);
    std::map<std::string, long long> counted;
    const auto rowsOf = [&](const std::string& period) {
        auto [at, fresh] = counted.try_emplace(period, 0);
        if (fresh) at->second = count(period);
        return at->second;
    };
    PeriodChoice choice;
    for (size_t i = 0; i + step < periods.size(); ++i) {
        const long long newer = rowsOf(periods[i]);
        if (newer < 0) return {{}, true};
        if (newer == 0) continue;
        const long long basisRows = rowsOf(periods[i + step]);
        if (basisRows < 0) return {{}, true};
        if (static_cast<double>(newer) >= kFiledShare * static_cast<double>(basisRows)) {
            choice.period = periods[i];
            break;
        }
    }
    return choice;
}
