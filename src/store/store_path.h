#pragma once

#include <filesystem>
#include <string>

// The store file inside a user data folder: <folder>/haldrun.sqlite.
std::filesystem::path StoreFileIn(const std::filesystem::path& userDataFolder);

// The user data folder: $XDG_DATA_HOME/haldrun, else ~/.local/share/haldrun; on Windows
// %LOCALAPPDATA%\Haldrun. Empty when the environment names no home.
std::filesystem::path DefaultUserDataFolder();

// The StorePath setting when set, else the store file in the user data folder.
std::filesystem::path StoreFile(const std::string& storePathSetting);
