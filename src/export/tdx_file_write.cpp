/*
 * Replaces a file in one step, keeps a daily copy of its old bytes and takes the lock that guards
 * both. A caller resolves the links first, locks beside the target, reads the file under that
 * lock, then backs it up and replaces it.
 */
#include "export/tdx_file_write.h"

#include <ctime>

#include "platform/atomic_file_writer.h"

namespace fs = std::filesystem;

namespace {

constexpr int kMaxLinkHops = 40;

// localtime may hand out the same buffer each time, so the first result is copied before the
// second call.
bool SameLocalDay(std::time_t a, std::time_t b) {
    const std::tm dayA = *std::localtime(&a);
    const std::tm dayB = *std::localtime(&b);
    return dayA.tm_year == dayB.tm_year && dayA.tm_yday == dayB.tm_yday;
}

}  // namespace

fs::path ResolvedPath(fs::path path, std::error_code& ec) {
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        const fs::file_status status = fs::symlink_status(path, ec);
        // A missing file is a valid place to write, so a link to a file not yet made resolves to
        // that file.
        if (status.type() == fs::file_type::not_found) ec.clear();
        if (ec || status.type() != fs::file_type::symlink) return ec ? fs::path() : path;
        const fs::path target = fs::read_symlink(path, ec);
        if (ec) return {};
        // A relative link counts from the folder that holds the link, not from the working
        // directory. A loop of links runs out of hops and ends in the error below.
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    ec = std::make_error_code(std::errc::too_many_symbolic_link_levels);
    return {};
}

bool ReplaceFileAtomically(const fs::path& target, const std::string& bytes, std::optional<fs::perms> mode) {
    std::error_code ec;
    // Asked before the commit, after which the file exists either way.
    const bool existed = fs::exists(target, ec);
    AtomicFileWriter writer(target);
    writer.write(bytes);
    if (!writer.commit()) return false;
    if (!existed && mode) fs::permissions(target, *mode, ec);
    return true;
}

bool BackupIsFromToday(const fs::path& backup, std::chrono::sys_seconds now) {
    std::error_code ec;
    const fs::file_time_type written = fs::last_write_time(backup, ec);
    // With no readable date, as when there is no backup yet, a new copy is due.
    if (ec) return false;
    const auto writtenSys = std::chrono::file_clock::to_sys(written);
    return SameLocalDay(std::chrono::system_clock::to_time_t(writtenSys), std::chrono::system_clock::to_time_t(now));
}

bool BackUpOnceADay(const fs::path& backup, const std::string& bytes, std::optional<fs::perms> mode,
                    std::chrono::sys_seconds now, bool& backedUp) {
    backedUp = false;
    if (BackupIsFromToday(backup, now)) return true;
    if (!ReplaceFileAtomically(backup, bytes, mode)) return false;
    std::error_code ec;
    // Dated by the caller's clock, since the next call compares this date with its own `now`.
    fs::last_write_time(backup, std::chrono::file_clock::from_sys(now), ec);
    backedUp = true;
    return true;
}

Expected<std::unique_ptr<FileLock>> LockForWriting(const fs::path& lockFile, std::chrono::milliseconds wait,
                                                   const std::string& what) {
    Expected<std::unique_ptr<FileLock>> lock = FileLock::acquire(lockFile, wait);
    if (lock) return lock;
    if (lock.error().kind == ErrorKind::Refused) {
        return Error{ErrorKind::Refused, "另一个写入一直没有结束，" + what + " 保持原样。"};
    }
    return Error{ErrorKind::File, lock.error().message + "，" + what + " 保持原样。"};
}
