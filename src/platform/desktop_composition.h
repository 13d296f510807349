#pragma once

#include <optional>

// Whether the desktop blends per-pixel translucent windows: false on Windows without desktop
// composition (some remote sessions, Wine), where such a window shows black; nullopt where
// the system cannot tell.
std::optional<bool> DesktopCompositionEnabled();
