#pragma once

#include <string>
#include <vector>

#include "record/result_row.h"
#include "record/run_counts.h"
#include "sources/stock_source.h"
#include "sources/stock_value.h"

// How one stock of one pass went, as its collector ends it.
struct StockRecord {
    const std::string& code;
    int pass = 1;
    SourceStatus status = SourceStatus::Ok;  // Ok, NoData, Failed or Unrecognised
    const std::string& message;              // why it failed, when the source said
    const StockValue& value;                 // bounded
    bool fromStore = false;                  // answered by the store without a request
    const std::vector<ResultRow>& rows;      // the rows the collector made of it
    // A "no data" answer over a stored value with data, which stays: `value` is the stored one.
    bool kept = false;
};

// What a run hands each stock to: the durable store keeps it. The collectors call it once per
// stock and pass, after the stock's rows are in the result list.
class StockRecorder {
public:
    virtual ~StockRecorder() = default;
    virtual void record(const StockRecord& stock, const RunCounts& counts) = 0;
    // The walk of the category is over; `completed`: it ran to its end and was not stopped.
    virtual void finish(bool completed) { (void)completed; }
};
