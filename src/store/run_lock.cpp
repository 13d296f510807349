#include "store/run_lock.h"

#include <sqlite3.h>

#include <string>

std::filesystem::path RunLock::lockFile(const std::filesystem::path& storeFile, int category) {
    std::filesystem::path file = storeFile;
    file += ".run" + std::to_string(category) + ".lock";
    return file;
}

std::unique_ptr<RunLock> RunLock::acquire(const std::filesystem::path& storeFile, int category) {
    auto lock = std::make_unique<RunLock>();
    if (!lock->m_connection.open(lockFile(storeFile, category), true)) return nullptr;
    // No busy wait: a held lock answers SQLITE_BUSY at once. The exclusive lock is taken by
    // BEGIN EXCLUSIVE and kept until the connection closes; nothing is written, so no journal
    // (and none of its syncs) is needed.
    sqlite3_busy_timeout(lock->m_connection.handle(), 0);
    if (!lock->m_connection.exec("PRAGMA locking_mode=EXCLUSIVE; PRAGMA journal_mode=OFF; BEGIN EXCLUSIVE;")) {
        return nullptr;
    }
    return lock;
}

bool RunLock::isHeld(const std::filesystem::path& storeFile, int category) {
    std::error_code ec;
    if (!std::filesystem::exists(lockFile(storeFile, category), ec)) return false;
    return acquire(storeFile, category) == nullptr;
}
