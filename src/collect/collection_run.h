#pragma once

#include <atomic>
#include <string>

#include "collect/result_store.h"
#include "collect/run_view.h"
#include "config/settings.h"
#include "config/transport.h"
#include "web/json_document.h"
#include "web/regex_object.h"

// The program-wide objects every collector shares, kept from run to run.
struct SharedObjects {
    RegexObject regex1;
    RegexObject regex2;
    RegexObject regex3;
    JsonDocument dataApiDocument;
    JsonDocument shareholderDocument;
    std::string exchangePrefix;  // the prefix ExchangePrefixOfCode derived last; empty at start
};

// How a run ended; None while it runs.
enum class RunEnd { None, Completed, Incomplete, UniverseUnreadable, Stopped };

// The state of one run: who shows it, where rows go, where requests go.
class CollectionRun {
public:
    CollectionRun(RunView& view, ResultStore& store, Transport& transport, SharedObjects& shared,
                  const Settings& settings, const std::atomic<bool>* stop = nullptr);

    RunView& view;
    ResultStore& store;
    Transport& transport;
    SharedObjects& shared;
    Settings settings;

    int processed = 0;     // stock visits so far, over both passes
    int failedStocks = 0;  // stocks of which a request failed
    RunEnd end = RunEnd::None;

    bool stopRequested() const;
    // Waits `ms` unless a stop is requested first; false when stopped.
    bool pause(int ms);
    // pump() of the view, then false when a stop was requested.
    bool pump();

private:
    const std::atomic<bool>* m_stop;
};
