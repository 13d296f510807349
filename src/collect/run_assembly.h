#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "collect/collection_run.h"
#include "collect/watch_first.h"
#include "store/store_records.h"

class DurableStore;

// What a shell may set on the runs it assembles; unset members take the real ones.
struct RunHooks {
    std::function<std::string()> today;  // "2026-12-22"; unset: today in Beijing
    std::function<StoreTime()> now;      // the store's clock; unset: the system clock
    std::function<bool()> tdxRunning;    // whether TDX runs; unset: TdxW.exe in the process list
};

// The durable store under a run: fresh stocks come from it, every answer goes into it.
struct StoreUse {
    DurableStore* store = nullptr;  // none: the run fetches everything and keeps nothing
    bool refreshAll = false;        // fetch every stock whatever its age
    WatchFirst* watch = nullptr;    // the trader's watch list, fetched first; none: the list's order alone
};

struct RunSummary {
    RunEnd end = RunEnd::None;
    int requests = 0;
    RunCounts counts;
    std::int64_t runId = 0;
    bool refused = false;      // the run did not start (another run of the category is at work); the view was told
    bool storeFailed = false;  // the store could not be written (a full disk): the run stopped; the view was told
};

// One run as the CLI and the window start it: the source the settings' profile names, over
// both the view's stop and `stop`, then the collector of the category the view's selector shows.
RunSummary RunSelectedCategory(RunView& view, ResultList& results, const Settings& settings, std::atomic<bool>* stop,
                               const RunHooks& hooks = {}, const StoreUse& durable = {});

// Keeps an answer that shows a changed site beside the store file, as
// "<store>.changed-site-<category>.txt" (the address, a blank line, the answer's bytes); the
// path kept at (UTF-8), empty when it could not be written.
std::string KeepChangedAnswer(const std::filesystem::path& storeFile, int category, const std::string& url,
                              const std::string& answer);

// The clock the hooks name, else the system clock.
StoreTime StoreNow(const RunHooks& hooks);
// The run's Beijing day ("2026-12-22"): the hooks' today, else today in Beijing.
std::string RunToday(const RunHooks& hooks);
