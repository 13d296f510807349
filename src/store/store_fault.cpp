/*
 * Turns a SQLite result code into a cause the user can act on, and words the message for it.
 * StoreFaultOf goes by the code first and, where one code has several causes, asks the system:
 * file sizes against the process's limit, free space, write access. StoreFaultMessage then joins
 * the fault with the step under way. ReadOnlyStoreFile also serves alone, before SQLite opens the
 * store. Nothing is kept between calls, so a probe shows the system as it is when asked, which may
 * be later than the failure.
 */
#include "store/store_fault.h"

#include <sqlite3.h>

#include <algorithm>
#include <system_error>

#include "platform/file_size_signal.h"
#include "platform/write_access.h"
#include "store/sqlite_connection.h"

namespace fs = std::filesystem;

namespace {

// The most SQLite adds to a file at once: a WAL frame is a page and its header, the -shm grows
// by 32 KiB regions.
constexpr std::uintmax_t kLargestGrowth = 64 * 1024;

// Adds to the whole name, as SQLite does for its companion files: a.sqlite gives a.sqlite-wal,
// with the extension kept.
fs::path Beside(const fs::path& file, const char* suffix) {
    fs::path path = file;
    path += suffix;
    return path;
}

// A bare file name has an empty parent path; "." gives the probes a folder they can ask about.
fs::path FolderOf(const fs::path& file) {
    return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

// A write that fails while the process may write no further into one of the store's files:
// the limit, not the disk, stopped it (a write across the limit is cut short, which SQLite
// reports as a full disk).
std::optional<std::uintmax_t> LimitReached(const fs::path& file) {
    const std::optional<std::uintmax_t> limit = FileSizeLimit();
    if (!limit) return std::nullopt;
    std::uintmax_t largest = 0;
    for (const fs::path& path : {file, Beside(file, "-wal"), Beside(file, "-shm"), Beside(file, "-journal")}) {
        std::error_code ec;
        const std::uintmax_t bytes = fs::file_size(path, ec);
        // A companion that does not exist sets ec and is passed over.
        if (!ec) largest = std::max(largest, bytes);
    }
    // The failed write leaves the file short of the limit, hence the margin of 65,536 bytes: a
    // limit of 1,048,576 counts as reached once the largest file holds 983,040. A limit of 65,536
    // or less counts as reached even with empty files.
    if (largest + kLargestGrowth < *limit) return std::nullopt;
    return limit;
}

// A failed query counts as not full, so the caller goes on to its other causes.
bool DiskNearlyFull(const fs::path& file) {
    std::error_code ec;
    const fs::space_info space = fs::space(FolderOf(file), ec);
    return !ec && space.available < kLargestGrowth;
}

std::string Utf8(const fs::path& path) {
    return PathUtf8(path);
}

}  // namespace

// The store file is asked about first, so it is the one named when several are read-only. The
// detail stays empty for the caller to fill.
std::optional<StoreFault> ReadOnlyStoreFile(const fs::path& file) {
    for (const fs::path& path : {file, Beside(file, "-wal"), Beside(file, "-shm")}) {
        if (FileWriteAccess(path) == WriteAccess::ReadOnly) {
            StoreFault fault;
            fault.kind = StoreFault::Kind::ReadOnlyFile;
            fault.where = path;
            return fault;
        }
    }
    return std::nullopt;
}

StoreFault StoreFaultOf(int extendedCode, const std::string& detail, const fs::path& file) {
    StoreFault fault;
    fault.detail = detail;
    // The low byte of an extended code is the primary one: SQLITE_READONLY_DIRECTORY is 1544, and
    // 1544 & 0xFF is 8, SQLITE_READONLY.
    const int code = extendedCode & 0xFF;
    const auto as = [&](StoreFault::Kind kind, fs::path where = {}) {
        fault.kind = kind;
        fault.where = std::move(where);
        return fault;
    };
    if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB) return as(StoreFault::Kind::Corrupt);
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED) return as(StoreFault::Kind::Busy);
    const bool writeFault = code == SQLITE_FULL || code == SQLITE_IOERR;
    if (writeFault) {
        if (const std::optional<std::uintmax_t> limit = LimitReached(file)) {
            fault.limit = *limit;
            return as(StoreFault::Kind::FileSizeLimit);
        }
        // SQLITE_FULL is taken at its word once the limit is ruled out. SQLITE_IOERR has many
        // causes, so it needs the free space to bear it out and otherwise goes on to the read-only
        // checks.
        if (code == SQLITE_FULL || DiskNearlyFull(file)) return as(StoreFault::Kind::DiskFull);
    }
    if (code == SQLITE_READONLY || code == SQLITE_CANTOPEN || code == SQLITE_PERM || code == SQLITE_IOERR) {
        if (std::optional<StoreFault> readOnly = ReadOnlyStoreFile(file)) {
            readOnly->detail = detail;
            return *readOnly;
        }
        // A file the store needs beside the others (a new store, its -wal or -shm) cannot be made.
        if (code != SQLITE_IOERR && FolderWriteAccess(FolderOf(file)) == WriteAccess::ReadOnly) {
            return as(StoreFault::Kind::ReadOnlyFolder, FolderOf(file));
        }
        // Here the probes have found nothing read-only, so SQLite's own code decides between
        // folder and file.
        if (extendedCode == SQLITE_READONLY_DIRECTORY) return as(StoreFault::Kind::ReadOnlyFolder, FolderOf(file));
        if (code == SQLITE_READONLY) return as(StoreFault::Kind::ReadOnlyFile, file);
    }
    return as(StoreFault::Kind::Other);
}

std::string StoreFaultMessage(StoreStep step, const fs::path& file, const StoreFault& fault, int version) {
    std::string lead;
    switch (step) {
        case StoreStep::Open:
            lead = "无法打开数据存储 " + Utf8(file);
            break;
        case StoreStep::Create:
            lead = "无法建立数据存储 " + Utf8(file);
            break;
        case StoreStep::Upgrade:
            lead = "无法升级数据存储 " + Utf8(file) + "（结构版本 " + std::to_string(version) + "）";
            break;
        case StoreStep::Write:
            lead = "写入数据存储 " + Utf8(file) + " 失败";
            break;
    }
    const bool writing = step == StoreStep::Write;
    const std::string elsewhere = "或用设置 StorePath 指定另一个文件。";
    switch (fault.kind) {
        case StoreFault::Kind::Corrupt:
            return lead + "：文件已损坏（" + fault.detail + "）。" + (writing ? "" : "文件未作改动；") +
                   "请移走或修复它，" + elsewhere;
        case StoreFault::Kind::DiskFull:
            return lead + "：磁盘已满。" + (writing ? "已写入的数据都保留；" : "") + "请腾出磁盘空间后再运行。";
        case StoreFault::Kind::FileSizeLimit:
            return lead + "：文件大小超过限制（本程序每个文件最多可写 " + std::to_string(fault.limit) +
                   " 字节，见 ulimit -f）。" + (writing ? "已写入的数据都保留；" : "") + "请放宽限制后再运行。";
        case StoreFault::Kind::ReadOnlyFile: {
            // The lead already names the store file, so only a read-only companion is named again.
            const std::string what = fault.where == file ? "文件只读" : "文件 " + Utf8(fault.where) + " 只读";
            return lead + "：" + what + "，无法写入。" + (writing ? "" : "文件未作改动；") + "请恢复它的写权限，" +
                   elsewhere;
        }
        case StoreFault::Kind::ReadOnlyFolder:
            return lead + "：文件夹 " + Utf8(fault.where) +
                   " 只读，无法在其中建立数据存储的文件。请恢复文件夹的写权限，" + elsewhere;
        case StoreFault::Kind::Busy:
            return lead + "：另一个程序正占用它（" + fault.detail + "）。请等它结束后再试。";
        case StoreFault::Kind::Other:
            break;
    }
    return lead + "：" + fault.detail;
}
