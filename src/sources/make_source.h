#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "config/settings.h"
#include "sources/stock_source.h"

// What the source of a run needs from the run around it.
struct SourceHooks {
    // Shows the user why the sources failed or why the run was stopped (UTF-8).
    std::function<void(const std::string&)> notify;
    // The category being run (1 to 8).
    std::function<int()> category;
    std::string today;  // "2026-12-22", the day in Beijing
};

// The source of one run as the SourceProfile setting picks it. Every request it sends takes
// settings.requestTimeoutSeconds per phase. It may raise `stop` (a source that refuses us).
std::unique_ptr<StockSource> MakeStockSource(const Settings& settings, std::atomic<bool>* stop, SourceHooks hooks);
