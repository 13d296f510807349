#include "sources/make_transport.h"

#include <utility>

std::unique_ptr<Transport> MakeTransport(const Settings& settings, std::atomic<bool>* stop,
                                         CurrentTransportHooks hooks) {
    if (settings.sourceProfile == "legacy") return std::make_unique<HttpTransport>(stop, hooks.timeoutSeconds);
    return std::make_unique<CurrentTransport>(settings, stop, std::move(hooks));
}
