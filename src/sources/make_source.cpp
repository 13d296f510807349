#include "sources/make_source.h"

#include <utility>

#include "sources/legacy_source.h"
#include "sources/make_transport.h"

std::unique_ptr<StockSource> MakeStockSource(const Settings& settings, std::atomic<bool>* stop, SharedObjects& shared,
                                             SourceHooks hooks) {
    CurrentTransportHooks transportHooks;
    transportHooks.notify = std::move(hooks.notify);
    transportHooks.category = std::move(hooks.category);
    transportHooks.today = std::move(hooks.today);
    transportHooks.timeoutSeconds = settings.requestTimeoutSeconds;
    // The current profile answers the original forms from today's endpoints until it has a
    // typed source of its own.
    return std::make_unique<LegacySource>(settings, MakeTransport(settings, stop, std::move(transportHooks)), shared);
}
