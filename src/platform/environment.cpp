#include "platform/environment.h"

#include <cstdlib>

#include "platform/utf8_path.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

#ifdef _WIN32
std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    return wide;
}

std::optional<std::filesystem::path> WindowsDir(const char* variable) {
    const std::optional<std::string> value = EnvironmentValue(variable);
    if (!value || value->empty()) return std::nullopt;
    return PathFromUtf8(*value) / "Haldrun";
}
#else
// An XDG variable that is empty or relative is to be ignored.
std::optional<std::filesystem::path> XdgDir(const char* variable, const char* underHome) {
    if (const std::optional<std::string> xdg = EnvironmentValue(variable); xdg && xdg->starts_with('/')) {
        return PathFromUtf8(*xdg) / "haldrun";
    }
    if (const std::optional<std::string> home = EnvironmentValue("HOME"); home && !home->empty()) {
        return PathFromUtf8(*home) / underHome / "haldrun";
    }
    return std::nullopt;
}
#endif

}  // namespace

std::optional<std::string> EnvironmentValue(const std::string& name) {
#ifdef _WIN32
    // The narrow getenv gives ANSI bytes, which lose a Chinese user name.
    const wchar_t* value = _wgetenv(Wide(name).c_str());
    if (value == nullptr) return std::nullopt;
    return Utf8FromPath(std::filesystem::path(value));
#else
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
#endif
}

std::optional<std::filesystem::path> UserConfigDir() {
#ifdef _WIN32
    return WindowsDir("APPDATA");
#else
    return XdgDir("XDG_CONFIG_HOME", ".config");
#endif
}

std::optional<std::filesystem::path> UserDataDir() {
#ifdef _WIN32
    return WindowsDir("LOCALAPPDATA");
#else
    return XdgDir("XDG_DATA_HOME", ".local/share");
#endif
}
