#include "platform/desktop_composition.h"

#ifdef _WIN32
#include <windows.h>
// dwmapi.h needs windows.h first
#include <dwmapi.h>
#endif

std::optional<bool> DesktopCompositionEnabled() {
#ifdef _WIN32
    BOOL enabled = FALSE;
    if (FAILED(DwmIsCompositionEnabled(&enabled))) return false;
    return enabled != FALSE;
#else
    return std::nullopt;
#endif
}
