#pragma once

#include <filesystem>
#include <optional>
#include <string>

// An environment variable as UTF-8; nullopt when unset.
std::optional<std::string> EnvironmentValue(const std::string& name);

// Where the user's settings live: $XDG_CONFIG_HOME/haldrun, ~/.config/haldrun or %APPDATA%\Haldrun.
std::optional<std::filesystem::path> UserConfigDir();

// Where the user's data lives: $XDG_DATA_HOME/haldrun, ~/.local/share/haldrun or %LOCALAPPDATA%\Haldrun.
std::optional<std::filesystem::path> UserDataDir();
