#pragma once

#include <cstdint>
#include <optional>

// Makes a write past a file-size limit (ulimit -f) fail like a full disk instead of ending the
// process, so the program can say which file it could not write. Call first thing in main;
// nothing on Windows, which has no such signal.
void IgnoreFileSizeSignal();

// The largest file this process may write (ulimit -f), when it is limited; never on Windows.
std::optional<std::uintmax_t> FileSizeLimit();
