#pragma once

#include <filesystem>
#include <optional>
#include <string>

// Environment and process facts for tests, the same on POSIX and Windows.
void SetEnvironment(const std::string& name, const std::string& utf8Value);
void UnsetEnvironment(const std::string& name);
int CurrentProcessId();

// A fresh, empty folder for the running test: "<prefix>-<process>-<test>" in the temporary folder.
std::filesystem::path FreshTestFolder(const std::string& prefix);

// The variable that names the folder holding the user's settings folder.
inline constexpr const char* kUserConfigVariable =
#ifdef _WIN32
    "APPDATA";
#else
    "XDG_CONFIG_HOME";
#endif

// The program's own folder inside it.
inline constexpr const char* kUserConfigSubfolder =
#ifdef _WIN32
    "Haldrun";
#else
    "haldrun";
#endif

// Sets a variable for one scope and puts the old value back after.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, const std::string& utf8Value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_saved;
};
