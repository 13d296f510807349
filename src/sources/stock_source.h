#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

// What a collector asks of the web sources, as typed values. Every text is GBK, the
// encoding of the result cells and of the files TDX reads; numbers are plain doubles.
// LegacySource speaks the original request forms; CurrentSource today's endpoints.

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

// Category 4's sentence parts of one stock.
struct CostRecord {
    std::string totalScore;       // the industry score as the source wrote it
    double orgParticipation = 0;  // a fraction: 0.3662 = 36.62 %
    std::string controlClass;     // "中度控盘" and the like; the source's code when it has no label
    double cost1 = 0;             // main-force cost over 1, 20 and 60 days, yuan
    double cost20 = 0;
    double cost60 = 0;
};

enum class HolderChangeKind { None, Unchanged, New, Increase, Decrease };

// One of the ten largest circulating shareholders.
struct Holder {
    std::string name;
    double sharesWan = 0;  // shares held, in 万股, rounded to two places
    HolderChangeKind change = HolderChangeKind::None;
    double changeWan = 0;     // the change in 万股 as written after 增加/减少
    std::string changeRatio;  // the change against the holding before, as written ("12.31%", "--")
    std::string ratio;        // the share of the circulating capital, as written ("12.31%")

    std::string periodEnd{};  // the report period the list is of, "2026-09-30"; empty where unknown
};

// The next restricted-share unlock; absent when the company has none.
struct Unlock {
    std::string date;      // "2024-12-13"
    std::string quantity;  // "3.65亿"
    std::string ratio;     // share of the circulating capital, "19.20%"
    std::string shareType;

    // The same quantity and share as numbers, for comparing.
    std::optional<double> quantityWan{};   // in 万股
    std::optional<double> ratioPercent{};  // a percent: 19.2
};

// The all-institutions holding of the latest period.
struct Holdings {
    std::string shares;            // "2.64亿"
    std::string institutions;      // "416"
    std::string circulatingRatio;  // of the circulating capital, "25.27%"
    std::string totalRatio;        // of all shares, "32.14%"; empty where the source has none
};

struct HolderCount {
    std::string holders;          // "45.65万"
    std::string sharesPerHolder;  // circulating shares per holder
    std::string price;            // share price
    std::string concentration;    // "非常分散"; empty where the source has none

    std::string periodEnd{};               // the report period's end, "2026-09-30"; empty where unknown
    std::optional<double> holderNumber{};  // the holders as a number: 456543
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

    // Category 2 (and pass 1 of category 1): the main business text.
    virtual Sourced<std::string> mainBusiness(const UniverseStock& stock) = 0;
    // Category 3 (and pass 2 of category 1): the concept names in page order, duplicates kept.
    virtual Sourced<std::vector<std::string>> concepts(const UniverseStock& stock) = 0;
    // Category 4: the whole list with every stock's cost record.
    virtual Sourced<CostList> costList() = 0;
    // Categories 5 to 8, one ask per stock and pass.
    virtual Sourced<std::vector<Holder>> holders(const UniverseStock& stock) = 0;
    virtual Sourced<std::optional<Unlock>> nextUnlock(const UniverseStock& stock) = 0;
    virtual Sourced<Holdings> holdings(const UniverseStock& stock) = 0;
    virtual Sourced<HolderCount> holderCount(const UniverseStock& stock) = 0;

    // Requests sent so far (for the run report and the benchmarks).
    virtual int requestCount() const = 0;
};
