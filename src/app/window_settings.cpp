#include "app/window_settings.h"

#include <utility>

WindowSettings::WindowSettings(std::optional<std::string> settingsPath, QString programDir)
    : m_settingsPath(std::move(settingsPath)), m_programDir(std::move(programDir)) {}

SettingsResult WindowSettings::load() const {
    return LoadSettings(m_settingsPath, m_programDir.toStdString());
}

std::string WindowSettings::fileToWrite() const {
    return SettingsFileToWrite(SettingsFileInUse(m_settingsPath, m_programDir.toStdString()));
}

Expected<void> WindowSettings::write(const std::vector<SettingChange>& changes) const {
    const std::string file = fileToWrite();
    if (file.empty()) return Error{ErrorKind::File, "无法确定设置文件的位置（没有用户设置文件夹）"};
    return WriteSettings(file, changes);
}

Expected<void> WindowSettings::rememberTdxMergeAfterRun(bool merge) const {
    return rememberChoice("TdxMergeAfterRun", merge);
}

Expected<void> WindowSettings::rememberChoice(const std::string& key, bool on) const {
    return write({{key, on ? "1" : "0"}});
}
