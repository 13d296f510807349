#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

// Why the store's files could not be opened or written: told from SQLite's extended result code
// and from what the files and the system show, so a full disk is never called a damaged file.
struct StoreFault {
    enum class Kind {
        Corrupt,  // SQLite finds the file damaged or not a database
        DiskFull,
        FileSizeLimit,   // the process may not write files that large (ulimit -f)
        ReadOnlyFile,    // `where`: the store file or one of its -wal, -shm
        ReadOnlyFolder,  // `where`: a file the store needs cannot be made in it
        Busy,            // another process holds the file
        Other,
    };
    Kind kind = Kind::Other;
    std::filesystem::path where;
    std::uintmax_t limit = 0;  // FileSizeLimit: the bytes a file may hold
    std::string detail;        // SQLite's own words
};

// What stopped an operation on the store `file` that SQLite answered with `extendedCode`.
StoreFault StoreFaultOf(int extendedCode, const std::string& detail, const std::filesystem::path& file);
// The first of the store's existing files (the file, its -wal, its -shm) this process may not
// write. Asked before SQLite touches them: SQLite would open a read-only file for reading and
// make the -wal and -shm beside it with the file's own mode, read-only too, so they would
// outlive the user's fix of the file.
std::optional<StoreFault> ReadOnlyStoreFile(const std::filesystem::path& file);

// What was being done with the store.
enum class StoreStep { Open, Create, Upgrade, Write };
// One message for the user: what could not be done with which file, why, and what to do.
// `version`: the schema version an Upgrade was making.
std::string StoreFaultMessage(StoreStep step, const std::filesystem::path& file, const StoreFault& fault,
                              int version = 0);
