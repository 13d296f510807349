#pragma once

#include <string>
#include <vector>

#include "collect/watch_first.h"
#include "config/settings.h"
#include "store/store_records.h"

class DurableStore;

// When the next evening run comes: now, when today (in Beijing) is a weekday on which no run
// has started yet; else 19:00 in Beijing of the next weekday.
StoreTime NextRunTime(StoreTime now, const std::vector<RunRecord>& runsNewestFirst);

// What the next run costs, value kind by value kind, over the stock lists the store last
// recorded for the categories that read each kind (UTF-8): a heading and FormatTonightCost's
// lines, or nothing when no list is recorded yet. The stocks of `watch` are shown as its part,
// asked first and under its age in the kinds of THS pages, apart from the rest.
std::string TonightStatus(DurableStore& store, const Settings& settings, StoreTime next, const WatchFirst& watch = {});
