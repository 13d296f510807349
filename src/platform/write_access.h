#pragma once

#include <filesystem>

// Whether this process may write a file or make files in a folder, as the system answers.
enum class WriteAccess {
    Writable,
    ReadOnly,  // the system refuses: the mode, the attributes, the rights or a read-only medium
    Missing,   // no such file or folder
    Unknown,   // it could not be told (another cause)
};

// For an existing file; opens nothing on POSIX, where closing any handle of a file would drop
// the record locks this process holds on it (SQLite's among them).
WriteAccess FileWriteAccess(const std::filesystem::path& file);
// Makes and removes a probe file in the folder: only a real attempt shows the rights.
WriteAccess FolderWriteAccess(const std::filesystem::path& folder);
