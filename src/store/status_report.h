#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "store/store_records.h"

// The status report (UTF-8): the runs as a table (category, start, time taken, outcome, fetched /
// from the store / failed), then the failed stocks of the newest run with their causes. Times are
// shown `utcOffset` ahead of UTC.
std::string FormatStatus(const std::vector<RunRecord>& runsNewestFirst,
                         const std::vector<FailureRecord>& newestFailures, std::chrono::seconds utcOffset);

// How far this machine's local time is ahead of UTC at `at`.
std::chrono::seconds LocalUtcOffset(StoreTime at);

std::string RunOutcomeText(RunOutcome outcome);

class DurableStore;

// FormatStatus over the store's last `runCount` runs and the failures of the newest, in local time.
std::string StoreStatus(DurableStore& store, int runCount);
