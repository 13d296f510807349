#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "store/sqlite_connection.h"

// An exclusive lock between processes on a side file: an exclusive SQLite lock, which SQLite
// takes with the operating system's own file locks. The operating system drops it when the
// process ends, so a crash never blocks. The side file stays empty and is left in place.
class FileLock {
public:
    enum class Failure {
        None,
        Held,          // another holder kept it for the whole wait
        CannotCreate,  // the side file cannot be made or opened (a read-only or missing folder)
    };

    // Waits up to `wait` for another holder. nullptr with `failure`; for CannotCreate `error`
    // says so in Chinese, naming the folder.
    static std::unique_ptr<FileLock> acquire(const std::filesystem::path& lockFile, std::chrono::milliseconds wait,
                                             Failure& failure, std::string& error);

private:
    SqliteConnection m_connection;
};

// Holds one category's run for this process: a FileLock on a side file beside the store.
class RunLock {
public:
    // nullptr when the lock is not had: `error` is empty when another run of the category holds
    // it, and names the folder when the side file cannot be made.
    static std::unique_ptr<RunLock> acquire(const std::filesystem::path& storeFile, int category, std::string& error);
    // Whether a run of the category holds the lock now, in this process or another.
    static bool isHeld(const std::filesystem::path& storeFile, int category);

    static std::filesystem::path lockFile(const std::filesystem::path& storeFile, int category);

private:
    std::unique_ptr<FileLock> m_lock;
};
