#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <unordered_map>

#include "collect/result_list.h"
#include "collect/run_view.h"
#include "collect/watch_first.h"
#include "config/settings.h"
#include "record/run_counts.h"
#include "record/stock_recorder.h"
#include "sources/stock_source.h"

class StoredSource;

// How a run ended; None while it runs.
enum class RunEnd {
    None,
    Completed,
    Incomplete,
    UniverseUnreadable,
    Stopped,
    NothingCollected,  // the stock list was empty, or no stock yielded any data
    SiteChanged,       // too many answers were unrecognised or newly empty: nothing of it is exported
};

// The state of one run: who shows it, where rows go, what it asks for the stocks' values.
class CollectionRun {
public:
    CollectionRun(RunView& view, ResultList& results, StockSource& source, const Settings& settings,
                  const std::atomic<bool>* stop = nullptr);

    RunView& view;
    ResultList& results;
    StockSource& source;
    Settings settings;
    // Where every stock goes when its rows are written; none: the run keeps nothing.
    StockRecorder* recorder = nullptr;
    // The store-backed source in front of `source`, when there is one: it says which answers
    // came from the store.
    const StoredSource* storedSource = nullptr;
    // The trader's stocks, walked first where the category asks THS pages; none: no watch list.
    WatchFirst* watch = nullptr;

    // Keeps an answer that shows a changed site for a bug report: the path kept at (UTF-8), or
    // empty when none could be kept. Unset: nothing is kept.
    std::function<std::string(const std::string& url, const std::string& answer)> keepAnswer;

    RunCounts counts;
    RunEnd end = RunEnd::None;

    bool stopRequested() const;
    // Waits `ms` unless a stop is requested first; false when stopped.
    bool pause(int ms);
    // pump() of the view, then false when a stop was requested.
    bool pump();

    // Counts a stock's visit into the per-stock counts (each stock once over its passes).
    void tallyStock(const std::string& code, SourceStatus status, bool fromStore);
    void resetCounts();

private:
    const std::atomic<bool>* m_stop;
    std::unordered_map<std::string, unsigned char> m_stockMarks;
};
