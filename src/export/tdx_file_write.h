#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "platform/expected.h"
#include "store/run_lock.h"

// What every writer of a file that belongs to TDX shares: the file is read and replaced under a
// lock beside it, copied aside once a day before it changes, and replaced all at once.

// Where a write to `path` lands: through every symbolic link to its final target.
std::filesystem::path ResolvedPath(std::filesystem::path path, std::error_code& ec);

// The whole file at once (a reader sees the old file or the new, never a part); `mode` is given
// to a file that did not exist before, such as the backup.
bool ReplaceFileAtomically(const std::filesystem::path& target, const std::string& bytes,
                           std::optional<std::filesystem::perms> mode);

// Whether `backup` was written on the local day of `now`: a second change the same day keeps
// the morning's copy.
bool BackupIsFromToday(const std::filesystem::path& backup, std::chrono::sys_seconds now);

// Copies `bytes` (the file as it was) to `backup` unless that was done today, and dates the
// copy `now`. False when the copy cannot be written; `backedUp` says whether one was made.
bool BackUpOnceADay(const std::filesystem::path& backup, const std::string& bytes,
                    std::optional<std::filesystem::perms> mode, std::chrono::sys_seconds now, bool& backedUp);

// Waits up to `wait` for the lock file `lockFile`. The error is Refused when another writer
// held it all along, File when it cannot be made; its message ends with what is left alone.
Expected<std::unique_ptr<FileLock>> LockForWriting(const std::filesystem::path& lockFile,
                                                   std::chrono::milliseconds wait, const std::string& what);
