#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "collect/collection_run.h"

// What a shell may set on the runs it assembles; unset members take the real ones.
struct RunHooks {
    std::function<std::string()> today;  // "2026-12-22"; unset: today in Beijing
};

struct RunOutcome {
    RunEnd end = RunEnd::None;
    int processed = 0;
    int requests = 0;
};

// One run as the CLI and the window start it: the source the settings' profile names, over
// both the view's stop and `stop`, then the collector of the category the view's selector shows.
RunOutcome RunSelectedCategory(RunView& view, ResultStore& store, SharedObjects& shared, const Settings& settings,
                               std::atomic<bool>* stop, const RunHooks& hooks = {});
