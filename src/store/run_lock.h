#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/expected.h"

class ByteRangeLock;

// An exclusive lock between processes (and between holders in one process) on a side file,
// which stays empty and is left in place. The operating system drops it when the process ends,
// so a crash never blocks.
class FileLock {
public:
    // Waits up to `wait` for another holder. ErrorKind::Refused when another holder kept it for
    // the whole wait; ErrorKind::File, naming the folder, when the side file cannot be made or
    // opened (a read-only or missing folder).
    static Expected<std::unique_ptr<FileLock>> acquire(const std::filesystem::path& lockFile,
                                                       std::chrono::milliseconds wait);
    ~FileLock();

private:
    FileLock() = default;
    std::unique_ptr<ByteRangeLock> m_lock;
};

// Holds one category's run for this process: a byte of the category in one lock file beside the
// store, shared by every category.
class RunLock {
public:
    // ErrorKind::Refused when another run of the category holds it; ErrorKind::File, naming the
    // lock file and why, when it cannot be made or opened.
    static Expected<std::unique_ptr<RunLock>> acquire(const std::filesystem::path& storeFile, int category);
    // Whether a run of the category holds the lock now, in this process or another.
    static bool isHeld(const std::filesystem::path& storeFile, int category);

    static std::filesystem::path lockFile(const std::filesystem::path& storeFile);
    // Removes the per-category lock files (and their journals) of earlier versions beside the store.
    static void removeEarlierLockFiles(const std::filesystem::path& storeFile);
    ~RunLock();

private:
    RunLock() = default;
    std::unique_ptr<ByteRangeLock> m_lock;
};
