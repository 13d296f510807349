#include "export/fuller_file.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "export/export_results.h"
#include "platform/utf8_path.h"

std::optional<int> FileLineCount(const std::string& path) {
    std::ifstream file(PathFromUtf8(path), std::ios::binary);
    if (!file) return std::nullopt;
    int lines = 0;
    char last = '\n';
    char buffer[65536];
    while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
        const std::streamsize got = file.gcount();
        lines += static_cast<int>(std::count(buffer, buffer + got, '\n'));
        last = buffer[got - 1];
    }
    // A last line without its line end still counts.
    if (last != '\n') ++lines;
    return lines;
}

std::string ExportPath(const std::string& folder, int category) {
    const std::string name = ExportFileName(category);
    if (name.empty()) return {};
    return DisplayPath(PathFromUtf8(folder) / PathFromUtf8(name));
}
