#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/expected.h"

// One key and the value (UTF-8) it is to have.
struct SettingChange {
    std::string key;
    std::string value;
};

// The settings file text with only the given keys changed: a key's last active line gets the
// new value (its "Key = " spelling and line end kept); a key that is only commented out
// ("# Key=…") gets a line after the last such comment; any other key a line at the end. Every
// other byte stays, and so do the encoding (UTF-8 with or without its mark, or GBK: a file that
// is not UTF-8) and the line ends (new lines take the file's first line end, CR LF or LF).
// Each value is checked by the settings reader first, with its messages; the whole result
// must read back as settings. Errors: ErrorKind::Setting for a value, Refused for a file whose
// other lines do not read.
Expected<std::string> ChangeSettingsText(std::string_view fileText, const std::vector<SettingChange>& changes);

// The text of a new settings file holding `changes`: UTF-8 and CR LF with the mark on Windows
// (what Notepad shows rightly), UTF-8 and LF elsewhere.
Expected<std::string> NewSettingsText(const std::vector<SettingChange>& changes);

// The file the window writes: the settings file in use (`loadedPath`, as LoadSettings reported
// it), else the user's settings file. Empty when neither can be named.
std::string SettingsFileToWrite(const std::string& loadedPath);

// Changes the keys in `file` (created with its folder when missing) and replaces it atomically:
// a reader sees the old file or the new one. A file that cannot be read or written says so,
// naming it, and stays as it was.
Expected<void> WriteSettings(const std::string& file, const std::vector<SettingChange>& changes);

// The window's 「完成后写入通达信」 choice, remembered as TdxMergeAfterRun in the settings file in use.
Expected<void> RememberTdxMergeAfterRun(const std::string& loadedPath, bool merge);
