#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

// An exclusive lock on one byte of a lock file, between processes and between two holders in
// one process: each holder opens the file for itself, and the lock goes with that handle, so a
// holder that ends releases its byte only. The system drops it when the process ends, so a crash
// never blocks. The file stays empty and is left in place; other bytes serve other holders.
class ByteRangeLock {
public:
    enum class Outcome {
        Locked,
        Held,        // another holder has the byte
        ReadOnly,    // the file, or its folder when the file is missing, may not be written
        CannotOpen,  // the file cannot be opened or made for another reason (a folder in its place)
    };

    // Opens (making it when missing) `file` and takes byte `offset` without waiting; nullptr
    // with the outcome otherwise.
    static std::unique_ptr<ByteRangeLock> tryLock(const std::filesystem::path& file, std::uint64_t offset,
                                                  Outcome& outcome);
    ~ByteRangeLock();
    ByteRangeLock(const ByteRangeLock&) = delete;
    ByteRangeLock& operator=(const ByteRangeLock&) = delete;

private:
    ByteRangeLock() = default;
#ifdef _WIN32
    void* m_handle = nullptr;
    std::uint64_t m_offset = 0;
#else
    int m_fd = -1;
#endif
};
