#pragma once

#include <filesystem>

// Whether another program holds the file open so that it cannot be replaced (Windows refuses
// to replace a file opened without delete sharing). Always false on POSIX, where an open file
// can be replaced.
bool FileInUse(const std::filesystem::path& file);
