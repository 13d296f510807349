#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sources/stock_value.h"
#include "sources/value_kind.h"

// What a collector asks of the web sources, as typed values (sources/stock_value.h): one ask
// per stock and value kind. LegacySource speaks the original request forms; CurrentSource
// today's endpoints.

// How one ask went.
enum class SourceStatus {
    Ok,
    NoData,   // the source answered and has nothing for this stock (counted, not a failure)
    Failed,   // this stock's request failed; the run goes on and counts it
    Fatal,    // the source failed for good (a ban, a changed report, unreachable): the run stops
    Stopped,  // the user or the program stopped the run
    // The answer came but lacks the structure its reader looks for (a page in a new layout, a
    // report row without a field): this stock failed, and whatever is stored for it stays.
    Unrecognised,
};

template <class T>
struct Sourced {
    SourceStatus status = SourceStatus::Failed;
    T value{};
    std::string message;  // UTF-8, for the user, when Fatal (names the report or page and why)
    // Unrecognised: what was asked and the answer as it came (bytes), for a bug report.
    std::string url{};
    std::string answer{};
    // NoData: the stock is not (yet) in the report period the source chose, not "nothing here".
    bool notInPeriod{false};
    bool ok() const { return status == SourceStatus::Ok; }
};

// Which list a category walks. The original forms had two; today's sites serve both from
// the same whole-market stock list.
enum class UniverseKind {
    QuoteList,    // the THS categories 1 to 3
    DataApiList,  // the EastMoney categories 4 to 8
};

struct UniverseStock {
    std::string code;        // six ASCII digits
    std::string name;        // GBK; may be empty
    std::string marketFlag;  // the TDX market cell: "1" Shanghai, "0" Shenzhen, "2" Beijing
};

struct Universe {
    std::string totalText;  // the total as the source wrote it (GBK): the progress label shows it
    double total = 0;       // the same as a number: the end and pass tests compare against it
    std::vector<UniverseStock> stocks;
    int skippedRecords = 0;  // records left out because their code is not six ASCII digits
};

// Category 4's whole list: the stocks with their records, parallel, in list order.
struct CostList {
    Universe universe;
    std::vector<CostRecord> records;  // records[i] belongs to universe.stocks[i]
};

class StockSource {
public:
    virtual ~StockSource() = default;

    // The stock list, fetched afresh for every pass.
    virtual Sourced<Universe> universe(UniverseKind kind) = 0;

    // The value of `kind` for one stock: the main business (category 2 and pass 1 of category 1),
    // the concept names in page order, duplicates kept (category 3 and pass 2 of category 1),
    // the holders, the next unlock, the holdings, the shareholder count (categories 5 to 8, one
    // ask per stock and pass). The value is always of `kind`, empty where the ask failed. The
    // cost is never asked per stock (see costList): it answers Failed.
    virtual Sourced<StockValue> ask(ValueKind kind, const UniverseStock& stock) = 0;
    // Category 4: the whole list with every stock's cost record.
    virtual Sourced<CostList> costList() = 0;

    // Requests sent so far (for the run report and the benchmarks).
    virtual int requestCount() const = 0;
};

// A typed answer as the value of its kind.
template <class T>
Sourced<StockValue> AsStockValue(Sourced<T> answer) {
    Sourced<StockValue> value;
    value.status = answer.status;
    value.value = std::move(answer.value);
    value.message = std::move(answer.message);
    value.url = std::move(answer.url);
    value.answer = std::move(answer.answer);
    value.notInPeriod = answer.notInPeriod;
    return value;
}

// The answer to a kind a source does not ask per stock: failed, with the kind's empty value.
inline Sourced<StockValue> NotAskedPerStock(ValueKind kind) {
    Sourced<StockValue> none;
    none.value = EmptyValueOf(kind);
    return none;
}
