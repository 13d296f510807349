#pragma once

#include <string>
#include <vector>

#include "collect/watch_first.h"
#include "config/settings.h"
#include "store/store_records.h"
#include "store/tonight_cost.h"

class DurableStore;

// When the next evening run comes: now, when today (in Beijing) is a weekday on which no run
// has started yet; else 19:00 in Beijing of the next weekday.
StoreTime NextRunTime(StoreTime now, const std::vector<RunRecord>& runsNewestFirst);

// What the next run costs, value kind by value kind, over the stock lists the store last
// recorded for the categories that read each kind (UTF-8): a heading and FormatTonightCost's
// lines, or nothing when no list is recorded yet. The stocks of `watch` are shown as its part,
// asked first and under its age in the kinds of THS pages, apart from the rest.
std::string TonightStatus(DurableStore& store, const Settings& settings, StoreTime next, const WatchFirst& watch = {});

// The stocks of the market as it is listed today: the guess for a category never run yet.
inline constexpr int kUsualMarketStocks = 5400;

// The costs behind TonightStatus for the given categories (empty: every one). A category whose
// list the store has not recorded yet counts `unlistedStocks` stocks with nothing held (0: left out).
std::vector<KindCost> TonightCosts(DurableStore& store, const Settings& settings, StoreTime next,
                                   const std::vector<int>& categoryNumbers, int unlistedStocks,
                                   const WatchFirst& watch = {});

// The hours of the costs together.
double TonightHours(const std::vector<KindCost>& costs);

// What `status` prints: the last `runCount` runs, the failures of the newest, and what the next
// run costs (UTF-8).
std::string StatusReport(DurableStore& store, const Settings& settings, int runCount, StoreTime now,
                         const WatchFirst& watch = {});
