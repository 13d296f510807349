#pragma once

#include <optional>
#include <string>

// Whether an export would replace a file that holds more than it brings.
struct Replacement {
    bool fuller = false;    // the file there has more lines than the export would write
    int existingLines = 0;  // lines of the file there; 0 when there is none
};

// The lines of the file at `path` (UTF-8); nullopt when there is no readable file.
std::optional<int> FileLineCount(const std::string& path);

// Writing `newLines` lines to `path`: does it replace a fuller file?
Replacement CheckReplacement(const std::string& path, int newLines);

// The path Export writes for `category` in `folder` (UTF-8); empty outside 1 to 8.
std::string ExportPath(const std::string& folder, int category);
