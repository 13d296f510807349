#include "store/run_lock.h"

#include <string>
#include <system_error>
#include <thread>

#include "platform/byte_range_lock.h"
#include "store/sqlite_connection.h"

namespace fs = std::filesystem;

namespace {

// Why the side file cannot serve, in words for the user.
std::string CannotLockWords(const fs::path& lockFile, ByteRangeLock::Outcome outcome) {
    std::error_code ec;
    const bool exists = fs::exists(lockFile, ec);
    if (outcome == ByteRangeLock::Outcome::ReadOnly) return exists ? "锁文件只读" : "文件夹只读";
    if (fs::is_directory(lockFile, ec)) return "同名的文件夹占着它的位置";
    return exists ? "无法打开它" : "无法建立它";
}

Error CannotLock(const fs::path& lockFile, ByteRangeLock::Outcome outcome) {
    return Error{ErrorKind::File, "无法在 " + PathUtf8(lockFile.parent_path()) + " 建立锁文件 " +
                                      PathUtf8(lockFile.filename()) + "：" + CannotLockWords(lockFile, outcome)};
}

std::unique_ptr<ByteRangeLock> TryLock(const fs::path& lockFile, std::uint64_t byte, std::chrono::milliseconds wait,
                                       ByteRangeLock::Outcome& outcome) {
    const auto giveUp = std::chrono::steady_clock::now() + wait;
    while (true) {
        std::unique_ptr<ByteRangeLock> lock = ByteRangeLock::tryLock(lockFile, byte, outcome);
        if (lock || outcome != ByteRangeLock::Outcome::Held || std::chrono::steady_clock::now() >= giveUp) return lock;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace

FileLock::~FileLock() = default;

Expected<std::unique_ptr<FileLock>> FileLock::acquire(const fs::path& lockFile, std::chrono::milliseconds wait) {
    ByteRangeLock::Outcome outcome = ByteRangeLock::Outcome::Locked;
    std::unique_ptr<ByteRangeLock> held = TryLock(lockFile, 0, wait, outcome);
    if (!held && outcome == ByteRangeLock::Outcome::Held) {
        return Error{ErrorKind::Refused, "锁文件 " + PathUtf8(lockFile) + " 一直被另一个写入占着"};
    }
    if (!held) return CannotLock(lockFile, outcome);
    auto lock = std::unique_ptr<FileLock>(new FileLock());
    lock->m_lock = std::move(held);
    return lock;
}

RunLock::~RunLock() = default;

fs::path RunLock::lockFile(const fs::path& storeFile) {
    fs::path file = storeFile;
    file += ".lock";
    return file;
}

Expected<std::unique_ptr<RunLock>> RunLock::acquire(const fs::path& storeFile, int category) {
    const fs::path file = lockFile(storeFile);
    ByteRangeLock::Outcome outcome = ByteRangeLock::Outcome::Locked;
    std::unique_ptr<ByteRangeLock> held = ByteRangeLock::tryLock(file, static_cast<std::uint64_t>(category), outcome);
    if (!held && outcome == ByteRangeLock::Outcome::Held) {
        return Error{ErrorKind::Refused, "类别 " + std::to_string(category) + " 已有一次采集正在进行（数据存储 " +
                                             PathUtf8(storeFile) + "）；请等它结束后再开始。"};
    }
    if (!held) return CannotLock(file, outcome);
    auto run = std::unique_ptr<RunLock>(new RunLock());
    run->m_lock = std::move(held);
    return run;
}

bool RunLock::isHeld(const fs::path& storeFile, int category) {
    std::error_code ec;
    const fs::path file = lockFile(storeFile);
    if (!fs::exists(file, ec)) return false;
    ByteRangeLock::Outcome outcome = ByteRangeLock::Outcome::Locked;
    return !ByteRangeLock::tryLock(file, static_cast<std::uint64_t>(category), outcome) &&
           outcome == ByteRangeLock::Outcome::Held;
}

void RunLock::removeEarlierLockFiles(const fs::path& storeFile) {
    for (int category = 1; category <= 9; ++category) {
        fs::path file = storeFile;
        file += ".run" + std::to_string(category) + ".lock";
        std::error_code ec;
        fs::remove(file, ec);
        file += "-journal";
        fs::remove(file, ec);
    }
}
