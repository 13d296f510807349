#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "record/stock_recorder.h"
#include "store/store_records.h"

class DurableStore;

// Keeps what one run of a category hands over, stock by stock: a fetched value under its
// kind with the source and reader that made it, the rows of every stock (with `keepRows`; rows
// that follow from their value alone are made again from it), the failed stocks with their
// causes, and the run's counts.
class StoreRecorder : public StockRecorder {
public:
    StoreRecorder(DurableStore& store, int category, std::int64_t runId, ValueMarks marks, bool keepRows,
                  std::function<StoreTime()> clock);

    void record(const StockRecord& stock, const RunCounts& counts) override;
    // The "no data" answers that left a stored value in place count as one more evening of
    // them only for a walk that completed: a stopped one (a changed site) moves no value nearer
    // to being replaced.
    void finish(bool completed) override;

private:
    DurableStore& m_store;
    int m_category;
    std::int64_t m_runId;
    ValueMarks m_marks;
    bool m_keepRows;
    std::function<StoreTime()> m_clock;
    std::unordered_set<std::string> m_failed;                  // each failed stock is listed once
    std::array<std::vector<std::string>, kValueKinds> m_kept;  // by kind
};
