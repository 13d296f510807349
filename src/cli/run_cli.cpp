#include "cli/run_cli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "cli/console_run_view.h"
#include "cli/probe_cli.h"
#include "cli/run_log.h"
#include "cli/tonight_status.h"
#include "cli/usage_error.h"
#include "collect/category_table.h"
#include "collect/category_walk.h"
#include "collect/recent_changes_run.h"
#include "collect/result_list.h"
#include "collect/run_assembly.h"
#include "collect/stored_rows.h"
#include "config/settings.h"
#include "export/export_decision.h"
#include "export/export_results.h"
#include "export/fuller_file.h"
#include "export/tdx_merge.h"
#include "export/tdx_steps.h"
#include "platform/console.h"
#include "platform/executable_dir.h"
#include "platform/stop_signals.h"
#include "platform/utf8_path.h"
#include "sources/beijing_today.h"
#include "store/durable_store.h"
#include "store/status_report.h"
#include "store/store_path.h"
#include "web/printable_text.h"

namespace {

std::atomic<bool> g_stop{false};
// The stop flag is also raised by a source that refuses us (a ban); only a signal means the
// user wants no export.
std::atomic<bool> g_signalled{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

struct CliOptions {
    std::string categories;
    std::vector<int> categoryList;
    int dataNumber = 1;
    std::optional<std::string> exportDir;
    std::optional<std::string> settingsFile;
    std::vector<std::string> sets;
    bool quiet = false;
    bool tdx = false;
    bool blocks = false;
    bool series = false;
    bool remove = false;
    bool log = false;
    std::string refresh;
    int runs = 10;
    std::optional<int> days;
    std::string code;
};

std::string Today(const RunHooks& hooks) {
    return hooks.today ? hooks.today() : TodayInBeijing();
}

// "all", or numbers and ranges joined by commas ("1,4-8"): the categories in the order given,
// each once. Empty for anything else.
std::vector<int> ParseCategories(const std::string& text) {
    const int last = static_cast<int>(Categories().size());
    std::vector<int> list;
    if (text == "all") {
        for (int category = 1; category <= last; ++category) list.push_back(category);
        return list;
    }
    std::istringstream parts(text);
    std::string part;
    while (std::getline(parts, part, ',')) {
        int first = 0;
        int end = 0;
        char dash = 0;
        std::istringstream range(part);
        if (!(range >> first)) return {};
        end = first;
        if (range >> dash && (dash != '-' || !(range >> end))) return {};
        if (range.peek() != std::char_traits<char>::eof() || first < 1 || end > last || first > end) return {};
        for (int category = first; category <= end; ++category) {
            if (std::find(list.begin(), list.end(), category) == list.end()) list.push_back(category);
        }
    }
    if (text.empty() || text.back() == ',') return {};
    return list;
}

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

// An hours-long run must not end in "cannot write": the folder is tried before it starts.
bool WritableFolder(const std::string& folder) {
    std::error_code ec;
    if (folder.empty() || !std::filesystem::is_directory(PathFromUtf8(folder), ec)) return false;
    const std::filesystem::path probe = PathFromUtf8(folder) / ".haldrun-write-check.tmp";
    bool writable = false;
    {
        std::ofstream file(probe, std::ios::binary | std::ios::trunc);
        writable = file.good() && file.write("x", 1).good();
    }
    std::filesystem::remove(probe, ec);
    return writable;
}

// Exports as the Export button would, unless that replaces a fuller file or the run had
// nothing to give. Returns the exit status.
int ExportAfterRun(ConsoleRunView& view, const ResultList& results, int category, RunEnd end, const std::string& folder,
                   std::ostream& out) {
    const std::string path = ExportPath(folder, category);
    const ExportDecision decision =
        DecideExport(ExportShell::Console, *FindCategory(category), path, results.rowCount(), end);
    if (decision.verdict == ExportDecision::Verdict::Refuse) {
        out << (decision.siteChanged ? "网站的页面可能已改版，未导出" : "本次采集没有取得数据，未导出");
        if (decision.fileThere) out << "，原有文件保持不变：" << PrintableText(path);
        out << "。\n";
        return kExitIncomplete;
    }
    if (decision.verdict == ExportDecision::Verdict::Quiet) {
        out << "近期没有变化，未导出";
        if (decision.fileThere) out << "，原有文件保持不变：" << PrintableText(path);
        out << "。\n";
        return end == RunEnd::Completed ? kExitCompleted : kExitIncomplete;
    }
    if (decision.verdict == ExportDecision::Verdict::Ask) {  // nobody to ask: the fuller file stays
        out << "未导出：" << PrintableText(path) << " 已有 " << decision.existingLines << " 行，本次只有 "
            << results.rowCount() << " 行，原文件保持不变。\n";
        return kExitExportFailed;
    }
    const ExportResult exported = ExportResults(view, results);
    if (!exported && (exported.error().kind == ErrorKind::File || exported.error().kind == ErrorKind::NoFolder)) {
        return kExitExportFailed;
    }
    return end == RunEnd::Completed ? kExitCompleted : kExitIncomplete;
}

int MergeIntoTdx(const Settings& settings, int category, int dataNumber, const ResultList& rows, const RunHooks& hooks,
                 std::ostream& out) {
    const TdxMergeResult merged = MergeIntoExternUser(
        MergeRequestFor(*FindCategory(category), dataNumber, settings, rows.rows(1, rows.rowCount()), StoreNow(hooks)));
    out << (merged ? merged->message : merged.error().message) << '\n';
    return merged ? kExitCompleted : kExitExportFailed;
}

std::unique_ptr<DurableStore> OpenStore(const Settings& settings, std::ostream& err) {
    Expected<std::unique_ptr<DurableStore>> store = DurableStore::open(StoreFile(settings.storePath));
    if (!store) {
        err << PrintableText(store.error().message) << '\n';
        return nullptr;
    }
    return std::move(*store);
}

// Every category of the list one after another; the worst status of them.
int RunCategories(const CliOptions& options, const Settings& settings, DurableStore& durable,
                  ConsoleRunView::Progress progress, const std::string& exportFolder, const RunHooks& hooks,
                  std::ostream& out, std::ostream& err) {
    int status = kExitCompleted;
    for (const int category : options.categoryList) {
        // A ban raises the stop flag for its own run only; a signal stops the rest.
        if (g_signalled.load()) break;
        g_stop.store(false);
        ConsoleRunView view(out, err, progress, category, options.dataNumber, exportFolder);
        ResultList results;
        const RunSummary summary =
            RunSelectedCategory(view, results, settings, &g_stop, hooks, StoreUse{&durable, options.refresh == "all"});
        // The next category would fail the same way: the run ends with the store's one message.
        if (summary.storeFailed) return std::max(status, kExitIncomplete);
        if (summary.refused) {
            status = std::max(status, kExitIncomplete);
            continue;
        }
        if (summary.end == RunEnd::Stopped && g_signalled.load()) {
            if (!options.quiet) err << "已停止：已处理 " << summary.counts.visits << " 只\n";
            return std::max(status, kExitIncomplete);
        }
        int categoryStatus = summary.end == RunEnd::Completed ? kExitCompleted : kExitIncomplete;
        if (options.exportDir) categoryStatus = ExportAfterRun(view, results, category, summary.end, exportFolder, out);
        if (options.tdx) {
            // Lines of an unfinished run would replace every line of the category in TDX.
            if (summary.end == RunEnd::Completed) {
                categoryStatus =
                    std::max(categoryStatus, MergeIntoTdx(settings, category, options.dataNumber, results, hooks, out));
            } else if (summary.end == RunEnd::SiteChanged) {
                out << "网站的页面可能已改版，未写入通达信。\n";
            } else {
                out << "采集未完成，未写入通达信。\n";
            }
        }
        status = std::max(status, categoryStatus);
    }
    return status;
}

// Export and merge of the newest stored rows, without a request.
int ExportFromStore(const CliOptions& options, const Settings& settings, DurableStore& durable,
                    const std::string& exportFolder, const RunHooks& hooks, std::ostream& out, std::ostream& err) {
    int status = kExitCompleted;
    for (const int category : options.categoryList) {
        ResultList results;
        const CategoryEntry& entry = *FindCategory(category);
        if (entry.input == CategoryInput::History) {
            const StoredChanges found = ChangesFromStore(durable, ChangeOptions{Today(hooks), settings.changeDays});
            if (!found.holdsValues) {
                out << "数据库中还没有任何股票数据，无从比较近期变化；请先采集类别 1–8。\n";
                status = std::max(status, kExitIncomplete);
                continue;
            }
            for (ResultList::Row& row : RecentChangeRows(found.changes, DataNumberRange(entry, settings).first)) {
                results.append(row[1], row[2], row[3], row[4], row[5]);
            }
            ConsoleRunView view(out, err, ConsoleRunView::Progress::None, category, options.dataNumber, exportFolder);
            if (options.exportDir) {
                status =
                    std::max(status, ExportAfterRun(view, results, category, RunEnd::Completed, exportFolder, out));
            }
            if (options.tdx)
                status = std::max(status, MergeIntoTdx(settings, category, options.dataNumber, results, hooks, out));
            continue;
        }
        // Rows made of a value from another source or an older reader are no answer of the
        // sources set now: they are left out, and the user is told to collect again.
        // Categories 2 to 4 take the data number of this export's selector, as a run would.
        const int stale = AppendStoredRows(durable, entry, options.dataNumber, CurrentValueMarks(settings), results);
        if (stale > 0) {
            out << "类别 " << category << " 有 " << stale
                << " 只股票的存储数据来自另一来源或旧版读取程序，未导出；请重新采集。\n";
        }
        if (results.rowCount() == 0) {
            out << "数据库中没有类别 " << category << " 的数据，请先采集。\n";
            status = std::max(status, kExitIncomplete);
            continue;
        }
        ConsoleRunView view(out, err, ConsoleRunView::Progress::None, category, options.dataNumber, exportFolder);
        if (options.exportDir) {
            status = std::max(status, ExportAfterRun(view, results, category, RunEnd::Completed, exportFolder, out));
        }
        if (options.tdx)
            status = std::max(status, MergeIntoTdx(settings, category, options.dataNumber, results, hooks, out));
    }
    return status;
}

// The blocks and the series from the store into TDX, each its own step with its own message: one
// that fails makes the status 1 and leaves the other steps and the run's own status alone.
int TdxSteps(const CliOptions& options, const Settings& settings, DurableStore& durable, const RunHooks& hooks,
             std::ostream& out) {
    int status = kExitCompleted;
    if (options.blocks) {
        const TdxStepResult blocks =
            WriteBlocksStep(durable, settings, Today(hooks), StoreNow(hooks), options.remove, hooks.tdxRunning);
        out << blocks.message << '\n';
        if (!blocks.ok) status = kExitIncomplete;
    }
    if (options.series) {
        const TdxStepResult series = WriteSeriesStep(durable, settings, options.remove);
        out << series.message << '\n';
        if (!series.ok) status = kExitIncomplete;
    }
    return status;
}

// What changed lately, as a table for a person at a terminal.
int PrintChanges(const CliOptions& options, const Settings& settings, DurableStore& durable, const RunHooks& hooks,
                 std::ostream& out) {
    const int days = options.days.value_or(settings.changeDays);
    const StoredChanges found = ChangesFromStore(durable, ChangeOptions{Today(hooks), days});
    if (!found.holdsValues) {
        out << "数据库中还没有任何股票数据，无从比较近期变化；请先采集类别 1–8。\n";
        return kExitIncomplete;
    }
    const std::vector<std::string> table = RecentChangeTable(found.changes, options.code);
    if (table.size() <= 1) {
        out << "近期没有变化：最近 " << days << " 天内，可比较的 " << found.changes.comparedStocks << " 只股票"
            << (options.code.empty() ? "都" : "中 " + PrintableText(options.code) + " ") << "没有新的变化。\n";
        return kExitCompleted;
    }
    for (const std::string& line : table) out << line << '\n';
    return kExitCompleted;
}

void AddSettingsOptions(CLI::App* command, CliOptions& options) {
    command->add_option("--settings", options.settingsFile, "设置文件（INI）");
    command->add_option("--set", options.sets, "覆盖一项设置：KEY=VALUE（可多次）");
}

void AddCategoryOptions(CLI::App* command, CliOptions& options, bool categoryRequired) {
    CLI::Option* category =
        command->add_option("--category", options.categories, "类别 1-9，可用逗号和范围（1,4-9）或 all");
    if (categoryRequired) category->required();
    command->add_option("--data-number", options.dataNumber, "数据编号选择框的第 K 项（1-50，默认 1）")
        ->check(CLI::Range(1, 50));
    command->add_option("--export", options.exportDir, "导出到此文件夹");
    command->add_flag("--tdx", options.tdx, "合并进通达信的 T0002/signals/extern_user.txt（设置 TdxFolder）");
    command->add_flag("--blocks", options.blocks, "把数据库中的概念和近期变化写成通达信自定义板块（T0002/blocknew）");
    command->add_flag("--series", options.series, "把股东户数、户均持股、主力成本写成通达信序列数据（T0002/signals）");
    command->add_flag("--log", options.log, "把本次的输出也追加到数据库旁的 haldrun-cli.log（计划任务用）");
    AddSettingsOptions(command, options);
}

}  // namespace

int RunCli(int argc, const char* const* argv, std::ostream& printed, std::ostream& printedErr, bool errIsTerminal,
           const RunHooks& hooks) {
    RunLog log(printed, printedErr);
    std::ostream& out = log.out();
    std::ostream& err = log.err();
    if (argc > 1 && std::string(argv[1]) == "probe") return RunProbeCli(argc - 1, argv + 1, out, err);
    CLI::App app{"Haldrun：采集同花顺、东方财富的个股资料，导出通达信外部数据文件", "haldrun-cli"};
    app.require_subcommand(1);
    CliOptions options;
    CLI::App* run = app.add_subcommand("run", "采集类别（与窗口中按“开 始”相同），可随后导出");
    AddCategoryOptions(run, options, true);
    run->add_option("--refresh", options.refresh, "all：不论数据库中的数据多新，全部重新采集")
        ->check(CLI::IsMember({"all"}));
    run->add_flag("--quiet", options.quiet, "不在 stderr 显示进度");
    CLI::App* exportCommand = app.add_subcommand("export", "把数据库中最新的数据导出（不联网）");
    AddCategoryOptions(exportCommand, options, false);
    exportCommand->add_flag("--remove", options.remove,
                            "与 --blocks、--series 同用：移除 Haldrun 写入通达信的板块、序列数据");
    // Accepted everywhere, so a script can pass it to every command; these print no progress.
    exportCommand->add_flag("--quiet", options.quiet, "不在 stderr 显示进度（export 本就不显示）");
    CLI::App* status = app.add_subcommand("status", "最近的采集记录，以及上一次失败的股票");
    status->add_option("--runs", options.runs, "显示的次数（默认 10）")->check(CLI::Range(1, 1000));
    AddSettingsOptions(status, options);
    status->add_flag("--quiet", options.quiet, "不在 stderr 显示进度（status 本就不显示）");
    CLI::App* changes = app.add_subcommand("changes", "近期变化（类别 9）以表格列出，最新的在前（不联网）");
    changes->add_option("--days", options.days, "最近多少天（默认设置 ChangeDays，7）")->check(CLI::Range(1, 366));
    changes->add_option("--code", options.code, "只列出这只股票（六位代码）");
    AddSettingsOptions(changes, options);
    changes->add_flag("--quiet", options.quiet, "不在 stderr 显示进度（changes 本就不显示）");
    SpeakChinese(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e, out, err) == 0 ? kExitCompleted : kExitBadUsage;
    }
    // The blocks and series read the store alone: no category is needed for them, only for an
    // export or a merge beside them.
    const bool tdxStepsOnly = exportCommand->parsed() && options.categories.empty() &&
                              (options.blocks || options.series) && !options.exportDir && !options.tdx;
    if (exportCommand->parsed() && options.remove && !options.blocks && !options.series) {
        err << "--remove 需要与 --blocks 或 --series 同用\n";
        return kExitBadUsage;
    }
    if (!status->parsed() && !changes->parsed() && !tdxStepsOnly) {
        options.categoryList = ParseCategories(options.categories);
        if (options.categoryList.empty()) {
            err << "--category: 需要 1-9、逗号分隔的类别或范围（如 1,4-9），或 all："
                << PrintableText(options.categories) << '\n';
            return kExitBadUsage;
        }
    }
    if (exportCommand->parsed() && !options.exportDir && !options.tdx && !options.blocks && !options.series) {
        err << "export 需要 --export DIR、--tdx、--blocks 或 --series\n";
        return kExitBadUsage;
    }

    SettingsResult loaded = LoadSettings(options.settingsFile, ExecutableDir(argc > 0 ? argv[0] : nullptr));
    if (!loaded.has_value()) {
        // A settings file may quote anything, a bad line (缺少 "=") included.
        err << PrintableText(loaded.error().message) << '\n';
        return kExitBadUsage;
    }
    for (const std::string& pair : options.sets) {
        const size_t equals = pair.find('=');
        if (equals == std::string::npos) {
            err << "--set 需要 KEY=VALUE 的形式：" << PrintableText(pair) << '\n';
            return kExitBadUsage;
        }
        if (const Expected<void> applied =
                ApplySetting(loaded->settings, pair.substr(0, equals), pair.substr(equals + 1));
            !applied) {
            err << "--set " << PrintableText(applied.error().message) << '\n';
            return kExitBadUsage;
        }
    }

    if (options.log) {
        std::string command = "haldrun-cli";
        for (int i = 1; i < argc; ++i) command += std::string(" ") + argv[i];
        const std::filesystem::path file = LogFileBeside(StoreFile(loaded->settings.storePath));
        if (!log.open(file, command)) err << "无法写入日志 " << PrintableText(DisplayPath(file)) << '\n';
    }
    const ConsoleRunView::Progress progress = options.quiet   ? ConsoleRunView::Progress::None
                                              : errIsTerminal ? ConsoleRunView::Progress::LiveBar
                                                              : ConsoleRunView::Progress::Lines;
    const std::string exportFolder = AbsoluteFolder(options.exportDir.value_or(std::string{}));
    if (options.exportDir && !WritableFolder(exportFolder)) {
        err << "导出文件夹不存在或不可写：" << PrintableText(*options.exportDir) << '\n';
        return kExitBadUsage;
    }
    if (options.tdx || options.blocks || options.series) {
        std::error_code ec;
        const std::string& tdx = loaded->settings.tdxFolder;
        if (tdx.empty() || !std::filesystem::is_directory(PathFromUtf8(tdx), ec)) {
            err << (options.tdx      ? "--tdx"
                    : options.blocks ? "--blocks"
                                     : "--series")
                << " 需要设置 TdxFolder 为通达信的安装文件夹"
                << (tdx.empty() ? std::string{} : "：" + PrintableText(DisplayPathText(tdx))) << '\n';
            return kExitBadUsage;
        }
    }
    const std::unique_ptr<DurableStore> durable = OpenStore(loaded->settings, err);
    if (!durable) return kExitIncomplete;
    if (status->parsed()) {
        out << StoreStatus(*durable, options.runs);
        const StoreTime next = NextRunTime(StoreNow(hooks), durable->lastRuns(1));
        out << TonightStatus(*durable, loaded->settings, next);
        return kExitCompleted;
    }
    if (changes->parsed()) return PrintChanges(options, loaded->settings, *durable, hooks, out);
    if (exportCommand->parsed()) {
        const int exported = options.categoryList.empty()
                                 ? kExitCompleted
                                 : ExportFromStore(options, loaded->settings, *durable, exportFolder, hooks, out, err);
        return std::max(exported, TdxSteps(options, loaded->settings, *durable, hooks, out));
    }
    StopSignals signals(g_stop, g_signalled);
    const int ran = RunCategories(options, loaded->settings, *durable, progress, exportFolder, hooks, out, err);
    if (g_signalled.load()) return ran;
    return std::max(ran, TdxSteps(options, loaded->settings, *durable, hooks, out));
}

int RunCli(int argc, const char* const* argv) {
    return RunCli(argc, argv, std::cout, std::cerr, StderrIsTerminal());
}
