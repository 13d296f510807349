#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "collect/result_store.h"
#include "sources/stock_source.h"
#include "store/stock_value.h"

// Wall-clock seconds (UTC), as the store keeps them; the caller passes "now", so tests set the clock.
using StoreTime = std::chrono::sys_seconds;

// One stock of one category's pass as a source returned it, with the rows it became.
struct StoredStock {
    std::string code;
    SourceStatus status = SourceStatus::Ok;  // Ok or NoData: failures are recorded as failures
    StockValue value;
    std::vector<ResultStore::Row> rows;
    StoreTime fetchedAt{};
};

// Which stocks of a pass need a request, and what the store holds for the others.
struct RefreshPlan {
    std::vector<std::string> toFetch;  // in the order asked
    std::vector<StoredStock> fresh;    // in the order asked
};

enum class RunOutcome {
    Running,  // begun, not finished (or its process is still at work)
    Completed,
    Incomplete,   // the end or pass test failed
    Stopped,      // stopped by the user
    Failed,       // a fatal source failure or nothing yielded
    Interrupted,  // never finished and no process holds its category: the process died
};

struct RunCounts {
    int fetched = 0;    // values asked of a source and recorded
    int fromStore = 0;  // values taken from the store as fresh
    int failed = 0;
    int skipped = 0;  // records without a usable code and the like
};

struct RunRecord {
    std::int64_t id = 0;
    int category = 0;
    std::string profile;
    StoreTime startedAt{};
    std::optional<StoreTime> endedAt;
    RunOutcome outcome = RunOutcome::Running;
    RunCounts counts;
};

struct FailureRecord {
    std::string code;
    std::string cause;  // UTF-8
};
