/*
 * Keeps one yes/no choice as a key line in an ini file beside the store; reading takes the first
 * line that starts with the key, and a missing file, line or "1" gives false.
 */
#include "app/remembered_choices.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/atomic_file_writer.h"
#include "store/store_path.h"

namespace {

constexpr const char* kMergeKey = "MergeIntoTdx=";

std::filesystem::path ChoicesFile(const Settings& settings) {
    return StoreFile(settings.storePath).parent_path() / "haldrun-window.ini";
}

}  // namespace

bool RecallMergeIntoTdx(const SettingsResult& settings) {
    if (!settings) return false;
    std::ifstream in(ChoicesFile(settings->settings), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // Binary mode keeps the \r of a CRLF line; left in, "MergeIntoTdx=1\r" would yield "1\r"
        // and read as false.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind(kMergeKey, 0) == 0) return line.substr(std::string(kMergeKey).size()) == "1";
    }
    return false;
}

void RememberMergeIntoTdx(const SettingsResult& settings, bool merge) {
    if (!settings) return;
    const std::filesystem::path file = ChoicesFile(settings->settings);
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    AtomicFileWriter writer(file);
    if (writer.write(std::string(kMergeKey) + (merge ? "1" : "0") + "\n")) (void)writer.commit();
}
