#include "platform/atomic_file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <random>
#include <system_error>
#include <vector>

#include "platform/utf8_path.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include <chrono>
#include <thread>
#else
#include <sys/file.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

// Follows symbolic links so the file behind them is replaced and the link kept.
fs::path ResolveLinks(fs::path path) {
    std::error_code ec;
    for (int hop = 0; hop < 40 && fs::is_symlink(path, ec); ++hop) {
        const fs::path next = fs::read_symlink(path, ec);
        if (ec) break;
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return path;
}

// Temporaries are named ".<target name>.haldrun-<digits>.tmp" beside the target, so one left
// by a killed process is known for what it is.
constexpr std::string_view kTemporaryMark = ".haldrun-";
constexpr std::string_view kTemporaryEnd = ".tmp";
// A temporary no live writer holds is removed once it is this old: a writer that has just made
// its file may not hold it yet.
constexpr auto kStaleAge = std::chrono::minutes(1);

fs::path TemporaryName(const fs::path& target, unsigned long long number) {
    return target.parent_path() / PathFromUtf8("." + Utf8FromPath(target.filename()) + std::string(kTemporaryMark) +
                                               std::to_string(number) + std::string(kTemporaryEnd));
}

bool IsTemporaryOf(const std::string& name, const std::string& targetName) {
    const std::string prefix = "." + targetName + std::string(kTemporaryMark);
    if (name.size() <= prefix.size() + kTemporaryEnd.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - kTemporaryEnd.size(), kTemporaryEnd.size(), kTemporaryEnd) != 0) {
        return false;
    }
    const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - kTemporaryEnd.size());
    return digits.find_first_not_of("0123456789") == std::string::npos;
}

#ifdef _WIN32
int OpenExclusive(const fs::path& path) {
    // Not _wfopen("wbx"): Wine's runtime ignores the x.
    return _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const unsigned chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<unsigned>(bytes.size());
        const int written = _write(fd, bytes.data(), chunk);
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

bool FlushAndClose(int fd) {
    const bool flushed = _commit(fd) == 0;
    return _close(fd) == 0 && flushed;
}

// A writer's open file cannot be deleted: its own handle shares no delete access.
void Hold(int) {}
bool HeldByAWriter(const fs::path&) {
    return false;
}

void KeepMode(int, const fs::path&) {}

// The program that reads the file may hold it open for a moment; wait a few seconds for it.
bool Replace(const fs::path& temporary, const fs::path& target) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        if (MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return true;
        }
        const DWORD error = GetLastError();
        const bool held =
            error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
        if (!held || std::chrono::steady_clock::now() >= giveUp) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}
#else
int OpenExclusive(const fs::path& path) {
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

bool FlushAndClose(int fd) {
    const bool flushed = ::fsync(fd) == 0;
    return ::close(fd) == 0 && flushed;
}

// The writer holds a lock on its temporary while it lives; the system drops it with the process.
void Hold(int fd) {
    ::flock(fd, LOCK_EX | LOCK_NB);
}

bool HeldByAWriter(const fs::path& temporary) {
    const int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return true;  // gone already, or not ours to judge
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

// Whoever could read the old file can read the new one.
void KeepMode(int fd, const fs::path& target) {
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);
}

bool Replace(const fs::path& temporary, const fs::path& target) {
    return ::rename(temporary.c_str(), target.c_str()) == 0;
}
#endif

// Any target's temporary: ".<name>.haldrun-<digits>.tmp".
bool IsAnyTemporary(const std::string& name) {
    if (name.size() < 2 || name.front() != '.') return false;
    const size_t mark = name.rfind(kTemporaryMark);
    if (mark == std::string::npos || mark < 1) return false;
    return IsTemporaryOf(name, name.substr(1, mark - 1));
}

// Temporaries that a killed writer left in `folder` (of `targetName`, or of any target when it
// is empty): old enough and held by no writer.
void RemoveStaleIn(const fs::path& folder, const std::string& targetName) {
    std::error_code ec;
    const auto now = fs::file_time_type::clock::now();
    std::vector<fs::path> stale;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        const std::string name = Utf8FromPath(path.filename());
        if (!(targetName.empty() ? IsAnyTemporary(name) : IsTemporaryOf(name, targetName)) || !it->is_regular_file(ec))
            continue;
        const fs::file_time_type written = fs::last_write_time(path, ec);
        if (!ec && now - written >= kStaleAge) stale.push_back(path);
    }
    for (const fs::path& path : stale) {
        if (!HeldByAWriter(path)) fs::remove(path, ec);
    }
}

void RemoveStaleTemporaries(const fs::path& target) {
    RemoveStaleIn(target.parent_path().empty() ? fs::path(".") : target.parent_path(), Utf8FromPath(target.filename()));
}

}  // namespace

void AtomicFileWriter::removeStaleTemporaries(const fs::path& folder) {
    RemoveStaleIn(folder, {});
}

AtomicFileWriter::AtomicFileWriter(const fs::path& target, bool removeStale) : m_target(ResolveLinks(target)) {
    if (removeStale) RemoveStaleTemporaries(m_target);
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 16 && m_fd < 0; ++attempt) {
        m_temporary = TemporaryName(m_target, random() % 1000000000ULL);
        m_fd = OpenExclusive(m_temporary);
        if (m_fd < 0 && errno != EEXIST) break;  // not a name clash: the folder refuses
    }
    if (m_fd < 0) {
        m_failed = true;
        m_message = "无法创建临时文件 " + Utf8FromPath(m_temporary);
        m_temporary.clear();
        return;
    }
    Hold(m_fd);
    KeepMode(m_fd, m_target);
}

AtomicFileWriter::~AtomicFileWriter() {
    discard();
}

bool AtomicFileWriter::write(std::string_view bytes) {
    if (m_failed) return false;
    if (!WriteAll(m_fd, bytes)) {
        m_failed = true;
        m_message = "无法写入 " + Utf8FromPath(m_target);
        discard();
    }
    return !m_failed;
}

Expected<void> AtomicFileWriter::commit() {
    if (m_failed) return Error{ErrorKind::File, m_message};
    const int fd = m_fd;
    m_fd = -1;
    if (!FlushAndClose(fd)) {
        m_failed = true;
        discard();
        return Error{ErrorKind::File, "无法写入 " + Utf8FromPath(m_target)};
    }
    std::error_code ec;
    if (fs::is_directory(m_target, ec) || !Replace(m_temporary, m_target)) {
        m_failed = true;
        discard();
        return Error{ErrorKind::File, "无法替换 " + Utf8FromPath(m_target) + "（文件可能正被其他程序使用）"};
    }
    m_temporary.clear();
    return {};
}

void AtomicFileWriter::discard() {
#ifdef _WIN32
    if (m_fd >= 0) _close(m_fd);
#else
    if (m_fd >= 0) ::close(m_fd);
#endif
    m_fd = -1;
    if (!m_temporary.empty()) {
        std::error_code ec;
        fs::remove(m_temporary, ec);
        m_temporary.clear();
    }
}
