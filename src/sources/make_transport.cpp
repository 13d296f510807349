#include "sources/make_transport.h"

#include "sources/current_transport.h"

std::unique_ptr<Transport> MakeTransport(const Settings& settings, std::atomic<bool>* stop, RunView& view) {
    if (settings.sourceProfile == "legacy") return std::make_unique<HttpTransport>(stop);
    CurrentTransportHooks hooks;
    hooks.notify = [&view](const std::string& message) { view.showMessage(message); };
    hooks.category = [&view] { return view.categoryItem(); };
    return std::make_unique<CurrentTransport>(settings, stop, std::move(hooks));
}
