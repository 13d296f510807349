#include "platform/write_access.h"

#include <atomic>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace {

std::filesystem::path ProbeName(const std::filesystem::path& folder) {
    static std::atomic<unsigned> serial{0};
#ifdef _WIN32
    const unsigned long process = GetCurrentProcessId();
#else
    const unsigned long process = static_cast<unsigned long>(::getpid());
#endif
    return folder / (".haldrun-probe-" + std::to_string(process) + "-" + std::to_string(serial.fetch_add(1)) + ".tmp");
}

}  // namespace

#ifdef _WIN32

namespace {

WriteAccess FromError(DWORD error) {
    switch (error) {
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
            return WriteAccess::ReadOnly;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return WriteAccess::Missing;
        default:
            return WriteAccess::Unknown;
    }
}

}  // namespace

WriteAccess FileWriteAccess(const std::filesystem::path& file) {
    // Windows locks belong to handles, so a handle opened and closed here costs nobody a lock.
    const HANDLE handle =
        CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return FromError(GetLastError());
    CloseHandle(handle);
    return WriteAccess::Writable;
}

WriteAccess FolderWriteAccess(const std::filesystem::path& folder) {
    const HANDLE handle =
        CreateFileW(ProbeName(folder).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return FromError(GetLastError());
    CloseHandle(handle);
    return WriteAccess::Writable;
}

#else

namespace {

WriteAccess FromErrno(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
        case EROFS:
            return WriteAccess::ReadOnly;
        case ENOENT:
        case ENOTDIR:
            return WriteAccess::Missing;
        default:
            return WriteAccess::Unknown;
    }
}

}  // namespace

WriteAccess FileWriteAccess(const std::filesystem::path& file) {
    // The real user is the effective one here; for root the kernel still weighs its capabilities.
    if (::access(file.c_str(), W_OK) == 0) return WriteAccess::Writable;
    return FromErrno(errno);
}

WriteAccess FolderWriteAccess(const std::filesystem::path& folder) {
    const std::filesystem::path probe = ProbeName(folder);
    int fd = -1;
    do {
        fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return FromErrno(errno);
    ::close(fd);
    ::unlink(probe.c_str());
    return WriteAccess::Writable;
}

#endif
