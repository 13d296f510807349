#include "platform/byte_range_lock.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

#ifdef _WIN32

std::unique_ptr<ByteRangeLock> ByteRangeLock::tryLock(const std::filesystem::path& file, std::uint64_t offset,
                                                      Outcome& outcome) {
    const HANDLE handle =
        CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // Windows answers "access denied" for a folder in the file's place as for a read-only file.
        const DWORD attributes = GetFileAttributesW(file.c_str());
        const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        outcome = !folder && (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT) ? Outcome::ReadOnly
                                                                                            : Outcome::CannotOpen;
        return nullptr;
    }
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    // Locks are the handle's: another handle, in this process or another, is refused the byte.
    if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        const DWORD error = GetLastError();
        CloseHandle(handle);
        outcome = error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? Outcome::Held : Outcome::CannotOpen;
        return nullptr;
    }
    auto lock = std::unique_ptr<ByteRangeLock>(new ByteRangeLock());
    lock->m_handle = handle;
    lock->m_offset = offset;
    outcome = Outcome::Locked;
    return lock;
}

ByteRangeLock::~ByteRangeLock() {
    const HANDLE handle = static_cast<HANDLE>(m_handle);
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(m_offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(m_offset >> 32);
    UnlockFileEx(handle, 0, 1, 0, &at);
    CloseHandle(handle);
}

#else

namespace {

// Open-file-description locks belong to the open file, not the process: a second holder in
// the same process is refused, and closing one holder's file keeps the other's lock. Classic
// record locks would do neither.
#ifdef F_OFD_SETLK
constexpr int kSetLock = F_OFD_SETLK;
#else
constexpr int kSetLock = F_SETLK;
#endif

}  // namespace

std::unique_ptr<ByteRangeLock> ByteRangeLock::tryLock(const std::filesystem::path& file, std::uint64_t offset,
                                                      Outcome& outcome) {
    int fd = -1;
    do {
        fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        outcome = errno == EACCES || errno == EPERM || errno == EROFS ? Outcome::ReadOnly : Outcome::CannotOpen;
        return nullptr;
    }
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = static_cast<off_t>(offset);
    range.l_len = 1;
    range.l_pid = 0;
    int locked = -1;
    do {
        locked = ::fcntl(fd, kSetLock, &range);
    } while (locked < 0 && errno == EINTR);
    if (locked < 0) {
        const int error = errno;
        ::close(fd);
        outcome = error == EAGAIN || error == EACCES ? Outcome::Held : Outcome::CannotOpen;
        return nullptr;
    }
    auto lock = std::unique_ptr<ByteRangeLock>(new ByteRangeLock());
    lock->m_fd = fd;
    outcome = Outcome::Locked;
    return lock;
}

ByteRangeLock::~ByteRangeLock() {
    ::close(m_fd);  // releases the byte
}

#endif
