#pragma once

#include <optional>
#include <string>

// The lines of the file at `path` (UTF-8); nullopt when there is no readable file.
std::optional<int> FileLineCount(const std::string& path);

// The path Export writes for `category` in `folder` (UTF-8); empty outside 1 to 8.
std::string ExportPath(const std::string& folder, int category);
