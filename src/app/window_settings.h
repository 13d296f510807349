#pragma once

#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "config/settings.h"
#include "config/settings_writer.h"

// The settings file the window runs on, read and written: the file the CLI reads too (the
// --settings file, else haldrun.ini beside the programs, else the user's own), or, when none
// exists yet, the user's settings file, which the first write creates.
class WindowSettings {
public:
    WindowSettings(std::optional<std::string> settingsPath, QString programDir);

    SettingsResult load() const;
    // The file a write goes to (empty when none can be named).
    std::string fileToWrite() const;
    // Changes only these keys; the error (Chinese) is what the user reads.
    Expected<void> write(const std::vector<SettingChange>& changes) const;
    // The 「完成后写入通达信」 choice, remembered as TdxMergeAfterRun.
    Expected<void> rememberTdxMergeAfterRun(bool merge) const;
    // A remembered menu choice (TdxMergeAfterRun, TdxBlocksAfterRun, TdxSeriesAfterRun): 1 or 0.
    Expected<void> rememberChoice(const std::string& key, bool on) const;

    // The --settings file the window was started with (nullopt: the usual lookup, which the CLI
    // does the same way from the same folder).
    const std::optional<std::string>& explicitPath() const { return m_settingsPath; }
    const QString& programDir() const { return m_programDir; }

private:
    std::optional<std::string> m_settingsPath;
    QString m_programDir;
};
