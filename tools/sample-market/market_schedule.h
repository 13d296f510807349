#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sample_stock.h"

// One report period of the shareholder count that a day brought.
struct HolderCountPeriod {
    std::string endDate;           // END_DATE / gdrs "rq", in the profile's calendar
    std::int64_t holders = 0;      // HOLDER_NUM, as "gdrs" reads back ("12.34万" -> 123400)
    std::int64_t changeBasis = 0;  // against the period before, in hundredths of a percent (-352: -3.52%)
};

// The first unlock on or after a day and at most 30 days after it.
struct UnlockAhead {
    std::string date;    // FREE_DATE / "jjsj", in the profile's calendar
    int daysAhead = 0;   // calendar days from the day
    std::string shares;  // the F10 "jjsl", "1.23亿" (ABLE_FREE_SHARES; a datacenter row may free less)
    std::string ratio;   // the F10 "jjgzltgbbl", "3.45%" (FREE_RATIO as a percent)
};

// What one stock's data says differently on a later day than on an earlier one.
struct StockChange {
    std::string code;
    std::string name;
    std::vector<std::string> conceptsAdded;    // concepts of the later page the earlier lacked, in page order
    std::vector<std::string> conceptsRemoved;  // concepts of the earlier page the later lacks, in page order
    std::string mainBusinessChangedOn;         // the date of the last rewrite; empty when unchanged
    std::string mainBusiness;                  // the later text, when it changed
    std::vector<std::string> newHolders;       // names marked 新进 in the later top ten the earlier lacked
    std::vector<HolderCountPeriod>
        holderCountPeriods;                 // periods the later day has and the earlier lacked, oldest first
    std::int64_t holdersBefore = 0;         // the newest count of the earlier day, when periods came
    std::optional<UnlockAhead> nextUnlock;  // of the later day, whether new or not

    bool empty() const {
        return conceptsAdded.empty() && conceptsRemoved.empty() && mainBusinessChangedOn.empty() &&
               newHolders.empty() && holderCountPeriods.empty() && !nextUnlock;
    }
};

// How the generated market moves from one day to the next. Each weekday a few percent of the
// stocks change: a concept added (at a drawn place on the page) or one of the first day's
// removed, the main business rewritten, a new name entering the circulating top ten (新进), a
// run of three holder-count periods rising or falling (each a new END_DATE 31 days before
// the day it appears). Unlocks stay where they are; they come within 30 days as the days pass.
// The showcase stocks do all of it on days 1 to 3 (see showcase()). Everything follows from
// the seed, the stock codes and the day; day 0 is the market as generated.
class MarketSchedule {
public:
    // `dayZero` in the profile's codes; `current` for today's calendar, else the legacy one.
    MarketSchedule(std::uint64_t seed, std::vector<SampleStock> dayZero, bool current);

    // The stocks of day `day` (0 or more), in the order of day 0.
    std::vector<SampleStock> stocksOn(int day) const;
    // Every stock whose data differs between the two days (from <= to), plus every stock with
    // an unlock within 30 days of `to`; in code order.
    std::vector<StockChange> changes(int fromDay, int toDay) const;
    // The date of a day in the profile's calendar: TodaysMarket::dateOfDay, or its legacy day.
    std::string dateOf(int day) const;

    // Up to three stocks with concepts, main business, holders and holder counts and no unlock.
    // Day 1: a concept added at the second place, the last concept of day 0 removed, a falling
    // holder-count period. Day 2: another falling period, a new holder in the top ten, an unlock
    // announced for 10 days after day 3. Day 3: a third falling period, the main business
    // rewritten, a concept added at the first place. Later days as any stock.
    const std::vector<std::string>& showcase() const { return m_showcase; }

private:
    // The stock on `day`; `rewriteDays` gets the days its main business was rewritten.
    SampleStock simulate(const SampleStock& stock, int day, std::vector<int>* rewriteDays = nullptr) const;

    std::uint64_t m_seed;
    std::vector<SampleStock> m_dayZero;
    bool m_current;
    std::vector<std::string> m_showcase;
};
