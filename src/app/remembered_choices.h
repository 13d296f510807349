#pragma once

#include "config/settings.h"

// The window's remembered menu choices. Kept in a small file beside the store until the settings
// file takes them; these two functions are all that changes then.

// 「完成后写入通达信」: whether every completed run is merged into TDX.
bool RecallMergeIntoTdx(const SettingsResult& settings);
void RememberMergeIntoTdx(const SettingsResult& settings, bool merge);
