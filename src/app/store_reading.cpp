#include "app/store_reading.h"

#include "sources/beijing_today.h"
#include "store/durable_store.h"
#include "store/store_path.h"

std::unique_ptr<DurableStore> StoreReading::open(Settings& settingsOut, QString& error) const {
    const SettingsResult loaded = settings();
    if (!loaded) {
        error = QString::fromStdString(loaded.error().message);
        return nullptr;
    }
    settingsOut = loaded->settings;
    Expected<std::unique_ptr<DurableStore>> store = DurableStore::open(StoreFile(settingsOut.storePath));
    if (!store) {
        error = QString::fromStdString(store.error().message);
        return nullptr;
    }
    return std::move(*store);
}

std::string StoreReading::today() const {
    return hooks.today ? hooks.today() : TodayInBeijing();
}
