#pragma once

#include <filesystem>
#include <memory>

#include "store/sqlite_connection.h"

// Holds one category's run for this process: an exclusive SQLite lock on a side file beside the
// store. The operating system drops the lock when the process ends, so a crash never blocks.
class RunLock {
public:
    // nullptr when another run of the category holds it (or the side file cannot be opened).
    static std::unique_ptr<RunLock> acquire(const std::filesystem::path& storeFile, int category);
    // Whether a run of the category holds the lock now, in this process or another.
    static bool isHeld(const std::filesystem::path& storeFile, int category);

    static std::filesystem::path lockFile(const std::filesystem::path& storeFile, int category);

private:
    SqliteConnection m_connection;
};
