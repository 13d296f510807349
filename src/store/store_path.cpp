#include "store/store_path.h"

#include <cstdlib>

namespace {

std::filesystem::path EnvironmentPath(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return {};
    const std::string text(value);
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace

std::filesystem::path StoreFileIn(const std::filesystem::path& userDataFolder) {
    return userDataFolder / "haldrun.sqlite";
}

std::filesystem::path DefaultUserDataFolder() {
#ifdef _WIN32
    const std::filesystem::path local = EnvironmentPath("LOCALAPPDATA");
    return local.empty() ? local : local / "Haldrun";
#else
    // A relative XDG_DATA_HOME is invalid and ignored.
    const std::filesystem::path xdg = EnvironmentPath("XDG_DATA_HOME");
    if (xdg.is_absolute()) return xdg / "haldrun";
    const std::filesystem::path home = EnvironmentPath("HOME");
    return home.empty() ? home : home / ".local" / "share" / "haldrun";
#endif
}

std::filesystem::path StoreFile(const std::string& storePathSetting) {
    if (!storePathSetting.empty()) {
        return std::filesystem::path(std::u8string(storePathSetting.begin(), storePathSetting.end()));
    }
    const std::filesystem::path folder = DefaultUserDataFolder();
    return folder.empty() ? folder : StoreFileIn(folder);
}
