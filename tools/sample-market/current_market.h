#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sample_stock.h"

// Today's view of the generated market: Beijing stocks under their 920xxx codes and the
// legacy report calendar moved to the trade date, where today's clients look for it.
namespace TodaysMarket {

// The day the current profile's reports stand at: by default the latest weekday on or before
// today's date in Beijing (holidays are not kept), so the market's "today" is the clock's.
// One calendar per process: a market sets it when it is made (SampleMarketOptions::date).
std::string tradeDate();
std::int64_t tradeDay();
std::int64_t defaultTradeDay();
// Pins the trade date to the latest weekday on or before `date` ("YYYY-MM-DD"); a date that
// isDate refuses means today's.
void setTradeDate(const std::string& date);
bool isDate(const std::string& date);

// The legacy market's newest period (2024-09-30) is today's newest complete one: the quarter
// end before the newest quarter end on or before the trade date (on 2026-10-15, 2026-06-30);
// every legacy quarter-end moves by the same number of quarters, any other day as dayOf does.
std::string periodOf(const std::string& legacyDate);
// A quarter-end `quarters` after (or before) a "YYYY-MM-DD" quarter-end.
std::string quarterAfter(const std::string& quarterEnd, int quarters);
// A legacy calendar day moved by as many days as the trade date moved from the legacy trade
// day (2025-01-15): it keeps its distance to the trade date.
std::string dayOf(const std::string& legacyDate);
std::int64_t dayNumberOf(const std::string& date);
// The legacy calendar day that dayOf moves to `date`.
std::string legacyDayOf(const std::string& date);

// The market's days: day 0 is tradeDate(), day N the Nth weekday after it (holidays are not
// kept). The legacy profile stands at legacyDayOf of the same date (day 0: 2025-01-15).
std::string dateOfDay(int day);

// The legacy stocks with the old Beijing codes (43, 83, 87) moved to free 920xxx codes, in code order.
std::vector<SampleStock> stocks(std::vector<SampleStock> legacy);

}  // namespace TodaysMarket
