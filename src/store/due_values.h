#pragma once

#include <string>
#include <vector>

#include "sources/stock_source.h"
#include "store/store_time.h"

// What the store holds of one stock's value of a kind, as the refresh decision sees it.
struct StoredState {
    std::string code;
    bool stored = false;  // no value of the kind is kept for the stock
    StoreTime fetchedAt{};
    SourceStatus status = SourceStatus::Ok;  // Ok or NoData
    bool sameSource = false;                 // fetched from the source that answers the kind now
    int readerVersion = 0;                   // of the reader that made it
};

struct DueCodes {
    std::vector<std::string> toFetch;  // in the order given
    std::vector<std::string> fresh;    // in the order given
};

// Which of `stocks` to fetch now: missing, from another source or an older reader, or stale. A
// value fetched on Beijing calendar day D is fresh through day D + days - 1 and stale from day
// D + days on (ageDays for data, noDataDays for a "no data" answer; 0: always stale); a value
// from a day after today is a clock that was wrong, and stale too.
DueCodes DueStocks(const std::vector<StoredState>& stocks, int ageDays, int noDataDays, int readerVersion,
                   StoreTime now);

// The Beijing calendar day of `at`, as days since 1970-01-01.
std::int64_t BeijingDay(StoreTime at);
