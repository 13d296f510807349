#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "collect/result_store.h"
#include "config/settings.h"
#include "sources/stock_source.h"
#include "store/store_records.h"

class DurableStore;

// A StockSource in front of the real one: a stock whose stored value is still fresh is answered
// from the store without a request; every other answer is passed on and recorded with the rows
// the collector made of it. The collectors stay as they are, so rows come out exactly as a fetch
// would make them (data numbers and row parity included).
class StoredSource : public StockSource {
public:
    StoredSource(StockSource& source, DurableStore& store, const ResultStore& results, const Settings& settings,
                 int category, std::int64_t runId, bool refreshAll, std::function<StoreTime()> clock);

    Sourced<Universe> universe(UniverseKind kind) override;
    Sourced<std::string> mainBusiness(const UniverseStock& stock) override;
    Sourced<std::vector<std::string>> concepts(const UniverseStock& stock) override;
    Sourced<CostList> costList() override;
    Sourced<std::vector<Holder>> holders(const UniverseStock& stock) override;
    Sourced<std::optional<Unlock>> nextUnlock(const UniverseStock& stock) override;
    Sourced<Holdings> holdings(const UniverseStock& stock) override;
    Sourced<HolderCount> holderCount(const UniverseStock& stock) override;
    int requestCount() const override { return m_source.requestCount(); }

    // Records the rows of the last stock asked (call when the run has ended).
    void finish();

    const RunCounts& counts() const { return m_counts; }
    // Stock visits of this run answered from the store; the run's progress shows it.
    void countInto(int* fromStore) { m_fromStoreOut = fromStore; }

private:
    struct Pending {
        std::string code;
        SourceStatus status = SourceStatus::Ok;
        StockValue value;
        bool fromStore = false;
        StoreTime fetchedAt{};
        std::vector<ResultStore::Row> storedRows;
        int firstRow = 0;  // the rows of the result list before the stock's own
    };

    template <class T, class Fetch>
    Sourced<T> ask(const UniverseStock& stock, Fetch fetch);
    void flush();

    StockSource& m_source;
    DurableStore& m_store;
    const ResultStore& m_results;
    Settings m_settings;
    int m_category;
    std::int64_t m_runId;
    bool m_refreshAll;
    std::function<StoreTime()> m_clock;

    int m_pass = 0;
    std::map<std::string, StoredStock> m_fresh;  // of the current pass
    std::optional<Pending> m_pending;
    std::vector<std::string> m_costCodes;  // category 4: one row per stock, in list order
    std::vector<CostRecord> m_costRecords;
    RunCounts m_counts;
    int* m_fromStoreOut = nullptr;
};
