#include "store/run_lock.h"

#include <sqlite3.h>

#include <string>

std::unique_ptr<FileLock> FileLock::acquire(const std::filesystem::path& lockFile, std::chrono::milliseconds wait,
                                            Failure& failure, std::string& error) {
    auto lock = std::unique_ptr<FileLock>(new FileLock());
    const auto cannotCreate = [&](const std::string& cause) {
        failure = Failure::CannotCreate;
        error = "无法在 " + PathUtf8(lockFile.parent_path()) + " 建立锁文件 " + PathUtf8(lockFile.filename()) + "：" +
                cause;
        return nullptr;
    };
    failure = Failure::None;
    if (!lock->m_connection.open(lockFile, true)) return cannotCreate(lock->m_connection.errorMessage());
    // A held lock answers SQLITE_BUSY once the wait is over. The exclusive lock is taken by BEGIN
    // EXCLUSIVE and kept until the connection closes the transaction; nothing is written, so no
    // journal is made. Nothing comes before it: a shared lock kept from an earlier read (as the
    // exclusive locking mode keeps it) would deadlock two waiting processes until the wait ends.
    sqlite3_busy_timeout(lock->m_connection.handle(), static_cast<int>(wait.count()));
    if (!lock->m_connection.exec("BEGIN EXCLUSIVE")) {
        const int code = lock->m_connection.errorCode() & 0xFF;
        if (code == SQLITE_BUSY || code == SQLITE_LOCKED) {
            failure = Failure::Held;
            return nullptr;
        }
        return cannotCreate(lock->m_connection.errorMessage());
    }
    return lock;
}

std::filesystem::path RunLock::lockFile(const std::filesystem::path& storeFile, int category) {
    std::filesystem::path file = storeFile;
    file += ".run" + std::to_string(category) + ".lock";
    return file;
}

std::unique_ptr<RunLock> RunLock::acquire(const std::filesystem::path& storeFile, int category, std::string& error) {
    error.clear();
    FileLock::Failure failure = FileLock::Failure::None;
    std::unique_ptr<FileLock> lock =
        FileLock::acquire(lockFile(storeFile, category), std::chrono::milliseconds(0), failure, error);
    if (!lock) return nullptr;
    auto run = std::unique_ptr<RunLock>(new RunLock());
    run->m_lock = std::move(lock);
    return run;
}

bool RunLock::isHeld(const std::filesystem::path& storeFile, int category) {
    std::error_code ec;
    const std::filesystem::path file = lockFile(storeFile, category);
    if (!std::filesystem::exists(file, ec)) return false;
    FileLock::Failure failure = FileLock::Failure::None;
    std::string error;
    return !FileLock::acquire(file, std::chrono::milliseconds(0), failure, error) && failure == FileLock::Failure::Held;
}
