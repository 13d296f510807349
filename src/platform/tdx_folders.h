#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/expected.h"

// A folder laid out as a TDX install (it holds T0002\signals), and when its extern_user.txt was
// last written (none: no such file yet).
struct TdxFolderCandidate {
    std::string path;  // UTF-8
    std::optional<std::filesystem::file_time_type> externUserWritten;
};

// Where to look for TDX installs.
struct TdxSearchPlaces {
    // Folders named outright (a running TdxW.exe's, the uninstall entries'), each kept if it is an install.
    std::vector<std::string> folders;
    // Folders whose children with TDX-like names are looked at (a drive's root, its Program Files).
    std::vector<std::string> roots;
};

// Whether a folder name is one TDX and the brokers' builds of it install under: new_tdx*, new_*,
// zd_*, *tdx*, 通达信*, *证券* (ASCII letters in any case).
bool LooksLikeTdxFolderName(std::string_view utf8Name);

// Whether `folder` holds T0002\signals (names in any case, as Windows treats them).
bool HoldsTdxSignals(const std::filesystem::path& folder);

// The installs found at `places`, each once, the newest extern_user.txt first, then those without
// one in the order they were found.
std::vector<TdxFolderCandidate> FindTdxFolders(const TdxSearchPlaces& places);

// This machine's places. Windows: the folder of every running TdxW.exe, the install folders of the
// uninstall entries whose folder holds a TdxW.exe, and every fixed drive's root and Program Files
// folders. Elsewhere: the home folder and Wine's drive C: (TDX run under Wine).
TdxSearchPlaces SystemTdxSearchPlaces();

// A folder the user chose: refused, saying what was looked for, unless it holds T0002.
Expected<void> CheckTdxFolder(const std::string& folder);
