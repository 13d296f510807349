#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "collect/run_assembly.h"
#include "config/settings.h"

class DurableStore;

// What a view of the store needs of the window: the settings in use (read afresh) and the clock.
struct StoreReading {
    std::function<SettingsResult()> settings;
    RunHooks hooks;

    // The store of the settings, opened for reading; empty with `error` set when either fails.
    std::unique_ptr<DurableStore> open(Settings& settingsOut, QString& error) const;
    std::string today() const;
};
