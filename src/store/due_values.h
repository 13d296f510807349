#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "sources/stock_source.h"
#include "store/refresh_spread.h"
#include "store/store_time.h"

// What the store holds of one stock's value of a kind, as the refresh decision sees it.
struct StoredState {
    std::string code;
    bool stored = false;  // no value of the kind is kept for the stock
    StoreTime fetchedAt{};
    SourceStatus status = SourceStatus::Ok;  // Ok or NoData
    bool sameSource = false;                 // fetched from the source that answers the kind now
    int readerVersion = 0;                   // of the reader that made it
    // With NoData: the Beijing day the "no data" answers in a row began (the history's entry).
    std::optional<std::chrono::sys_days> noDataSince{};
};

struct DueCodes {
    std::vector<std::string> toFetch;  // in the order given
    std::vector<std::string> fresh;    // in the order given
    int missing = 0;                   // nothing usable stored
    int due = 0;                       // at their age
    int early = 0;                     // fetched before their age to keep the evenings even
};

// Which of `stocks` to fetch now: missing, from another source or an older reader, or stale,
// and beyond them the day's share of the kind, soonest due first (PlanRefreshSpread). A value
// fetched on Beijing calendar day D is fresh through day D + days - 1 and stale from day
// D + days on (ageDays for data, noDataDays for a "no data" answer; 0: always stale); a value
// from a day after today is a clock that was wrong, and stale too. Values of the kind fetched
// earlier today (by any category) count towards today's share, so the categories that read one
// kind share one spread.
DueCodes DueStocks(const std::vector<StoredState>& stocks, int ageDays, int noDataDays, int readerVersion,
                   StoreTime now, bool refreshAll = false);

// What the spread sees of each stored state at `now`: a value from another source, an older
// reader or a later day than today is no better than none.
std::vector<HeldStock> HeldStocks(const std::vector<StoredState>& stocks, int readerVersion, StoreTime now);
