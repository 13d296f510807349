#pragma once

// Exit statuses of haldrun-cli; other tools rely on them.
inline constexpr int kExitCompleted = 0;
inline constexpr int kExitIncomplete = 1;  // the run ended incomplete or could not start
inline constexpr int kExitBadUsage = 2;    // bad usage or bad settings
inline constexpr int kExitExportFailed = 3;
