#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sample_stock.h"

// Today's view of the generated market: Beijing stocks under their 920xxx codes and the
// legacy report calendar moved to late 2026, where today's clients look for it.
namespace TodaysMarket {

// The day the current profile's reports stand at.
const std::string& tradeDate();
std::int64_t tradeDay();

// The legacy market's newest period (2024-09-30) is today's newest complete one (2026-06-30);
// every legacy quarter-end moves by the same number of quarters, any other day as dayOf does.
std::string periodOf(const std::string& legacyDate);
// A quarter-end `quarters` after (or before) a "YYYY-MM-DD" quarter-end.
std::string quarterAfter(const std::string& quarterEnd, int quarters);
// A legacy calendar day moved by as many days as the report calendar moved.
std::string dayOf(const std::string& legacyDate);
std::int64_t dayNumberOf(const std::string& date);
// The legacy calendar day that dayOf moves to `date`.
std::string legacyDayOf(const std::string& date);

// The market's days: day 0 is tradeDate(), day N the Nth weekday after it (holidays are not
// kept). The legacy profile stands at legacyDayOf of the same date.
std::string dateOfDay(int day);

// The legacy stocks with the old Beijing codes (43, 83, 87) moved to free 920xxx codes, in code order.
std::vector<SampleStock> stocks(std::vector<SampleStock> legacy);

}  // namespace TodaysMarket
