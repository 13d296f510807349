#pragma once

#include <functional>
#include <string>
#include <vector>

// The last `count` quarter ends on or before `today` ("2026-12-22"), newest first:
// 2026-09-30, 2026-06-30, 2026-03-31, 2025-12-31, …; none for a malformed date.
std::vector<std::string> QuarterEndsUpTo(const std::string& today, int count);

// What a report period is judged against: the quarter before it, or (for reports whose Q1 and
// Q3 list only funds' top-ten holdings) the same quarter a year earlier.
enum class PeriodBasis { QuarterBefore, YearBefore };

struct PeriodChoice {
    std::string period;   // "2026-09-30"; empty when none qualified or a count failed
    bool failed = false;  // a count could not be read; the choice stopped there
};

// The report period a run reads and the probe asks for: the newest quarter end on or before
// `today` whose row count is at least kFiledShare of its basis's (companies file for weeks after
// a quarter). `count` gives a period's rows, 0 for none, negative when the report failed; it is
// asked newest first and at most once per period.
PeriodChoice ChooseReportPeriod(const std::string& today, PeriodBasis basis,
                                const std::function<long long(const std::string&)>& count);

// The newest period filed by at least this share of the one it is compared with.
inline constexpr double kFiledShare = 0.6;
