#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "collect/result_store.h"
#include "collect/run_view.h"
#include "config/settings.h"
#include "config/transport.h"
#include "sources/shared_objects.h"
#include "sources/stock_source.h"

// How a run ended; None while it runs.
enum class RunEnd {
    None,
    Completed,
    Incomplete,
    UniverseUnreadable,
    Stopped,
    NothingCollected,  // the stock list was empty, or no stock yielded any data
};

// The state of one run: who shows it, where rows go, what it asks for the stocks' values.
class CollectionRun {
    // Declared first: `source` may refer to it.
    std::unique_ptr<StockSource> m_ownedSource;

public:
    CollectionRun(RunView& view, ResultStore& store, StockSource& source, const Settings& settings,
                  const std::atomic<bool>* stop = nullptr);
    // Over the original request forms, sent through `transport` and read in `shared`.
    CollectionRun(RunView& view, ResultStore& store, Transport& transport, SharedObjects& shared,
                  const Settings& settings, const std::atomic<bool>* stop = nullptr);

    RunView& view;
    ResultStore& store;
    StockSource& source;
    Settings settings;

    int processed = 0;         // stock visits so far, over both passes
    int failedStocks = 0;      // stock visits of which a request failed
    int emptyStocks = 0;       // stock visits whose source had no data for the stock
    int skippedVisits = 0;     // records left out for a bad code, over both passes
    int invalidCodes = 0;      // records of the stock list left out for a bad code
    int cutCells = 0;          // cells shortened to kMaxCellBytes
    int fromStore = 0;         // stock visits answered by the durable store, without a request
    int askedAtLastPause = 0;  // visits that asked the source, at the last pause point
    RunEnd end = RunEnd::None;

    bool stopRequested() const;
    // Waits `ms` unless a stop is requested first; false when stopped.
    bool pause(int ms);
    // pump() of the view, then false when a stop was requested.
    bool pump();

private:
    const std::atomic<bool>* m_stop;
};
