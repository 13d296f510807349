#pragma once

#include <chrono>

// Wall-clock seconds (UTC), as the store keeps them; the caller passes "now", so tests set the clock.
using StoreTime = std::chrono::sys_seconds;
