#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "record/result_row.h"
#include "record/run_counts.h"
#include "sources/stock_source.h"
#include "sources/value_kind.h"
#include "store/store_time.h"
#include "store/value_codec.h"

// One stock's value as a source returned it (its kind is the value's alternative) and the rows
// one category's pass made of it.
struct StoredStock {
    std::string code;
    SourceStatus status = SourceStatus::Ok;  // Ok or NoData: failures are recorded as failures
    StockValue value;
    std::vector<ResultRow> rows;
    StoreTime fetchedAt{};
};

// A stored value with data (status Ok, of the source and reader of now) and the "no data"
// answers given over it on the evenings before.
struct StoredData {
    StockValue value;
    int noDataEvenings = 0;      // in a row, up to the last one
    bool noDataTonight = false;  // the last of them was today (Beijing)
};

// A stored value of a stock of a category's stock list.
struct ListedValue {
    std::string code;
    std::string market;
    SourceStatus status = SourceStatus::Ok;
    StockValue value;
};

// One distinct value of a stock's kind and the Beijing days (days since 1970-01-01) on which it
// was first and last seen.
struct HistoryRecord {
    std::int64_t firstDay = 0;
    std::int64_t lastDay = 0;
    SourceStatus status = SourceStatus::Ok;
    ValueMark mark;
    StockValue value;
};

// At most this many distinct values are kept per stock and kind; the oldest goes first.
inline constexpr int kHistoryEntries = 24;

// The histories of one stock, oldest entry first, by kind; its name and market cell from the
// newest stock list that has it (empty where none does).
struct StockValueHistory {
    std::string code;
    std::string name;  // GBK
    std::string market;
    std::array<std::vector<HistoryRecord>, kValueKinds> kinds;
};

// When a stored value of a kind is fresh: the refresh ages and the source and reader of now.
struct DueRule {
    int ageDays = 0;
    int noDataDays = 1;
    std::string source;
    int readerVersion = 0;
};

// Which stocks of a kind need a request, and the values the store holds for the others.
struct RefreshPlan {
    std::vector<std::string> toFetch;  // in the order asked
    std::vector<StoredStock> fresh;    // in the order asked; no rows
};

enum class RunOutcome {
    Running,  // begun, not finished (or its process is still at work)
    Completed,
    Incomplete,   // the end or pass test failed
    Stopped,      // stopped by the user
    Failed,       // a fatal source failure or nothing yielded
    Interrupted,  // never finished and no process holds its category: the process died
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
