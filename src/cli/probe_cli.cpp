#include "cli/probe_cli.h"

#include <CLI/CLI.hpp>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/usage_error.h"
#include "config/settings.h"
#include "platform/executable_dir.h"
#include "platform/utf8_path.h"
#include "sources/current/periods.h"
#include "sources/current/probe.h"
#include "web/printable_text.h"

int RunProbeCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    CLI::App app{"向每个数据源各发一个请求，检查今天的接口是否仍按本程序的读法回答", "haldrun-cli probe"};
    std::optional<std::string> saveDir;
    std::optional<std::string> settingsFile;
    std::vector<std::string> sets;
    std::string today;
    app.add_option("--save", saveDir, "把每个回答原样存到此文件夹");
    app.add_option("--today", today, "按这一天（YYYY-MM-DD）选报告期和解禁日期，默认北京时间今天")
        ->check([](const std::string& day) {
            return QuarterEndsUpTo(day, 1).empty() ? std::string("不是 YYYY-MM-DD 格式的日期") : std::string{};
        });
    app.add_option("--settings", settingsFile, "设置文件（INI）");
    app.add_option("--set", sets, "覆盖一项设置：KEY=VALUE（可多次）");
    // Taken and ignored like in export and status: the probe shows no progress.
    bool quiet = false;
    app.add_flag("--quiet", quiet, "不在 stderr 显示进度（probe 本就不显示）");
    SpeakChinese(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e, out, err) == 0 ? 0 : 2;
    }
    // The same settings file as a run's: haldrun.ini beside the program comes before the user's.
    const std::optional<std::filesystem::path> programDir = ExecutableDir();
    SettingsResult loaded = LoadSettings(settingsFile, programDir ? Utf8FromPath(*programDir) : std::string{});
    if (!loaded.has_value()) {
        err << PrintableText(loaded.error().message) << '\n';
        return 2;
    }
    for (const std::string& pair : sets) {
        const size_t equals = pair.find('=');
        if (equals == std::string::npos) {
            err << "--set " << PrintableText(pair) << '\n';
            return 2;
        }
        if (const Expected<void> applied =
                ApplySetting(loaded->settings, pair.substr(0, equals), pair.substr(equals + 1));
            !applied) {
            err << "--set " << PrintableText(applied.error().message) << '\n';
            return 2;
        }
    }
    return PrintProbe(RunProbe(loaded->settings, nullptr, saveDir, today), out);
}
