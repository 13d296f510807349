#pragma once

#include <atomic>
#include <memory>

#include "config/settings.h"
#include "config/transport.h"
#include "sources/current_transport.h"

// The transport of one run as the SourceProfile setting picks it: "legacy" sends the
// request forms as they are, "current" answers them from today's endpoints. The current
// transport may raise `stop` and tells the user why through `hooks.notify`.
std::unique_ptr<Transport> MakeTransport(const Settings& settings, std::atomic<bool>* stop,
                                         CurrentTransportHooks hooks);
