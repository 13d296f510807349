#pragma once

#include "config/settings.h"

// Whether the run speaks the original request forms to their own hosts (SourceProfile=legacy)
// rather than today's endpoints: code outside sources/ asks this, never the setting's text.
inline bool LegacyProfile(const Settings& settings) {
    return settings.sourceProfile == "legacy";
}
