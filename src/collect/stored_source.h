#pragma once

#include <array>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "collect/category_table.h"
#include "collect/watch_first.h"
#include "config/settings.h"
#include "sources/stock_source.h"
#include "store/store_records.h"

class DurableStore;

// A StockSource in front of the real one that answers the stocks whose stored value is still
// fresh from the store, without a request, and passes every other ask on. What the run makes
// of either answer goes to the run's recorder, not through here. The collectors stay as they
// are, so rows come out exactly as a fetch would make them (data numbers and row parity included).
// With a watch list, in a category that asks it first, its stocks of the list are fresh for at
// most the watch list's age, apart from the spread of the rest; each is asked once per kind and
// run: the walk over the list takes the answer the watch list's walk got, without a request.
class StoredSource : public StockSource {
public:
    StoredSource(StockSource& source, DurableStore& store, const CategoryEntry& category, const Settings& settings,
                 bool refreshAll, std::function<StoreTime()> clock, const WatchFirst* watch = nullptr);

    Sourced<Universe> universe(UniverseKind kind) override;
    Sourced<StockValue> ask(ValueKind kind, const UniverseStock& stock) override;
    Sourced<CostList> costList() override;
    int requestCount() const override { return m_source.requestCount(); }

    // Whether the last ask was answered without a request: from the store, or with the answer
    // a watch-list stock got earlier in the run.
    bool lastAnswerFromStore() const { return m_lastFromStore; }
    // The stored value with data of the stock in the current pass's kind, if any: what stays
    // when the source now answers "no data" or fails.
    const StoredData* held(const std::string& code) const;
    // Today's Beijing day by the run's clock.
    std::int64_t today() const;

private:
    // A watch-list stock's ask: once per kind and run.
    Sourced<StockValue> askWatched(ValueKind kind, const UniverseStock& stock);
    // A new pass over `codes`: the fresh values of its kind.
    void beginPass(const Universe& list);
    // The fresh values of `kind` among the watch list's stocks, decided once a run.
    std::unordered_map<std::string, StoredStock>& watchFresh(ValueKind kind);

    StockSource& m_source;
    DurableStore& m_store;
    const CategoryEntry& m_category;
    Settings m_settings;
    bool m_refreshAll;
    std::function<StoreTime()> m_clock;

    int m_pass = 0;
    std::unordered_map<std::string, StoredStock> m_fresh;  // of the current pass
    std::unordered_map<std::string, StoredData> m_held;    // of the current pass
    bool m_lastFromStore = false;

    const WatchFirst* m_watch;
    std::vector<std::string> m_watchList;  // the watch list's stocks of the stock list, in its order
    std::unordered_set<std::string> m_watchCodes;
    struct WatchKind {
        bool decided = false;
        std::unordered_map<std::string, StoredStock> fresh;
        std::unordered_map<std::string, Sourced<StockValue>> answers;  // by code, bounded
    };
    std::array<WatchKind, kValueKinds> m_watchKinds;
};
