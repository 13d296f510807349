#include "sources/make_source.h"

#include <utility>

#include "sources/current/current_source.h"
#include "sources/legacy/legacy_source.h"
#include "sources/source_profile.h"

std::unique_ptr<StockSource> MakeStockSource(const Settings& settings, std::atomic<bool>* stop, SourceHooks hooks) {
    if (LegacyProfile(settings)) {
        return std::make_unique<LegacySource>(settings,
                                              std::make_unique<HttpTransport>(stop, settings.requestTimeoutSeconds));
    }
    return std::make_unique<CurrentSource>(settings, stop, std::move(hooks.today));
}
