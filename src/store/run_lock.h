#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

class ByteRangeLock;

// An exclusive lock between processes (and between holders in one process) on a side file,
// which stays empty and is left in place. The operating system drops it when the process ends,
// so a crash never blocks.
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
    ~FileLock();

private:
    FileLock() = default;
    std::unique_ptr<ByteRangeLock> m_lock;
};

// Holds one category's run for this process: a byte of the category in one lock file beside the
// store, shared by every category.
class RunLock {
public:
    // nullptr when the lock is not had: `error` is empty when another run of the category holds
    // it, and names the lock file and why when it cannot be made or opened.
    static std::unique_ptr<RunLock> acquire(const std::filesystem::path& storeFile, int category, std::string& error);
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
