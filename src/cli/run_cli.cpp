#include "cli/run_cli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "cli/console_run_view.h"
#include "collect/collection_run.h"
#include "collect/result_store.h"
#include "collect/run_frame.h"
#include "config/settings.h"
#include "config/transport.h"
#include "export/export_results.h"
#include "platform/console.h"
#include "platform/executable_dir.h"
#include "platform/stop_signals.h"
#include "platform/utf8_path.h"
#include "sources/make_transport.h"

namespace {

std::atomic<bool> g_stop{false};
// The stop flag is also raised by a source that refuses us (a ban); only a signal means the
// user wants no export.
std::atomic<bool> g_signalled{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

struct CliOptions {
    int category = 0;
    int dataNumber = 1;
    std::optional<std::string> exportDir;
    std::optional<std::string> settingsFile;
    std::vector<std::string> sets;
    bool quiet = false;
};

std::string ExecutableDir(const char* argv0) {
    if (const auto dir = ::ExecutableDir()) return Utf8FromPath(*dir);
    if (argv0 == nullptr) return {};
    std::error_code ec;
    return Utf8FromPath(std::filesystem::absolute(PathFromUtf8(argv0), ec).parent_path());
}

// The folder chooser's answer: an absolute path without a trailing separator.
std::string AbsoluteFolder(const std::string& dir) {
    if (dir.empty()) return {};
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(PathFromUtf8(dir), ec).lexically_normal();
    if (ec) return {};
    std::string folder = Utf8FromPath(absolute);
    // A root keeps its separator: "C:" alone would mean the current folder of drive C.
    const size_t root = std::max<size_t>(1, Utf8FromPath(absolute.root_path()).size());
    while (folder.size() > root && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    return folder;
}

}  // namespace

int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err, bool errIsTerminal) {
    CLI::App app{"Haldrun：采集同花顺、东方财富的个股资料，导出通达信外部数据文件", "haldrun-cli"};
    app.require_subcommand(1);
    CliOptions options;
    CLI::App* run = app.add_subcommand("run", "采集一个类别（与窗口中按“开 始”相同），可随后导出");
    run->add_option("--category", options.category, "类别 1-8（类别选择框的第 N 项）")
        ->required()
        ->check(CLI::Range(1, 8));
    run->add_option("--data-number", options.dataNumber, "数据编号选择框的第 K 项（1-50，默认 1）")
        ->check(CLI::Range(1, 50));
    run->add_option("--export", options.exportDir, "采集后导出到此文件夹");
    run->add_option("--settings", options.settingsFile, "设置文件（INI）");
    run->add_option("--set", options.sets, "覆盖一项设置：KEY=VALUE（可多次）");
    run->add_flag("--quiet", options.quiet, "不在 stderr 显示进度");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e, out, err) == 0 ? kExitCompleted : kExitBadUsage;
    }

    SettingsResult loaded = LoadSettings(options.settingsFile, ExecutableDir(argc > 0 ? argv[0] : nullptr));
    if (!loaded.ok) {
        err << loaded.error << '\n';
        return kExitBadUsage;
    }
    for (const std::string& pair : options.sets) {
        const size_t equals = pair.find('=');
        std::string error;
        if (equals == std::string::npos) {
            err << "--set 需要 KEY=VALUE 的形式：" << pair << '\n';
            return kExitBadUsage;
        }
        if (!ApplySetting(loaded.settings, pair.substr(0, equals), pair.substr(equals + 1), error)) {
            err << "--set " << error << '\n';
            return kExitBadUsage;
        }
    }

    const ConsoleRunView::Progress progress = options.quiet   ? ConsoleRunView::Progress::None
                                              : errIsTerminal ? ConsoleRunView::Progress::LiveBar
                                                              : ConsoleRunView::Progress::Lines;
    ConsoleRunView view(out, err, progress, options.category, options.dataNumber,
                        AbsoluteFolder(options.exportDir.value_or(std::string{})));
    StopSignals signals(g_stop, g_signalled);
    ResultStore store;
    SharedObjects shared;
    const std::unique_ptr<Transport> transport = MakeTransport(loaded.settings, &g_stop, view);
    CollectionRun collection(view, store, *transport, shared, loaded.settings, &g_stop);
    DispatchCategory(collection);

    if (collection.end == RunEnd::Stopped && g_signalled.load()) {
        if (!options.quiet) err << "已停止：已处理 " << collection.processed << " 只\n";
        return kExitIncomplete;
    }
    if (options.exportDir) {
        const ExportResult exported = ExportResults(view, store);
        if (exported.outcome == ExportResult::Outcome::WriteFailed ||
            exported.outcome == ExportResult::Outcome::NoFolder) {
            return kExitExportFailed;
        }
    }
    return collection.end == RunEnd::Completed ? kExitCompleted : kExitIncomplete;
}

int RunCli(int argc, const char* const* argv) {
    return RunCli(argc, argv, std::cout, std::cerr, StderrIsTerminal());
}
