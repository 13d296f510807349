#include "cli/run_cli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "cli/console_run_view.h"
#include "cli/probe_cli.h"
#include "cli/run_log.h"
#include "cli/usage_error.h"
#include "collect/category_table.h"
#include "collect/category_walk.h"
#include "collect/recent_changes_run.h"
#include "collect/result_list.h"
#include "collect/run_assembly.h"
#include "collect/stored_rows.h"
#include "collect/tonight_status.h"
#include "config/settings.h"
#include "export/after_run.h"
#include "export/category_runs.h"
#include "export/export_decision.h"
#include "export/export_results.h"
#include "export/fuller_file.h"
#include "export/tdx_merge.h"
#include "export/tdx_steps.h"
#include "export/tdx_watch_list.h"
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
    if (text == "all") return AllCategories();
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

// What the after-run step did, as the console says it; returns the exit status of the category.
int AfterRunStatus(const AfterRunOutcome& outcome, RunEnd end, std::ostream& out) {
    int status = end == RunEnd::Completed ? kExitCompleted : kExitIncomplete;
    if (outcome.exportVerdict) {
        const std::string text = NoExportText(*outcome.exportVerdict);
        if (!text.empty()) out << text << '\n';
        switch (outcome.exportVerdict->decision.verdict) {
            case ExportDecision::Verdict::Refuse:
                status = kExitIncomplete;
                break;
            case ExportDecision::Verdict::Ask:  // nobody to ask: the fuller file stays
                status = kExitExportFailed;
                break;
            case ExportDecision::Verdict::Quiet:
                break;
            case ExportDecision::Verdict::Write:
                if (outcome.exported && !*outcome.exported &&
                    (outcome.exported->error().kind == ErrorKind::File ||
                     outcome.exported->error().kind == ErrorKind::NoFolder)) {
                    status = kExitExportFailed;
                }
                break;
        }
    }
    if (outcome.tdx) {
        out << outcome.tdx->message << '\n';
        if (outcome.tdx->verdict == TdxAfterRun::Verdict::Failed) status = std::max(status, kExitExportFailed);
    }
    return status;
}

// The console as the shell of a list of categories: a view and a fresh result list for each.
class ConsoleCategoryRuns : public CategoryRunsShell {
public:
    ConsoleCategoryRuns(const CliOptions& options, ConsoleRunView::Progress progress, std::string exportFolder,
                        std::ostream& out, std::ostream& err)
        : m_options(options), m_progress(progress), m_exportFolder(std::move(exportFolder)), m_out(out), m_err(err) {}

    bool goOn() override {
        // A ban raises the stop flag for its own run only; a signal stops the rest.
        if (g_signalled.load()) return false;
        g_stop.store(false);
        return true;
    }
    RunView& viewFor(int category, int, int) override {
        m_view =
            std::make_unique<ConsoleRunView>(m_out, m_err, m_progress, category, m_options.dataNumber, m_exportFolder);
        return *m_view;
    }
    ResultList& resultsFor(int) override {
        m_results = std::make_unique<ResultList>();
        return *m_results;
    }
    bool stoppedByUser() override { return g_signalled.load(); }
    AfterRunAnswers answersFor(RunView& view) override { return AfterRunAnswers{&view, {}}; }
    void ended(const CategoryRunReport& report) override {
        if (report.summary.storeFailed || report.summary.refused) {
            m_status = std::max(m_status, kExitIncomplete);
        } else if (report.userStopped) {
            if (!m_options.quiet) m_err << "已停止：已处理 " << report.summary.counts.visits << " 只\n";
            m_status = std::max(m_status, kExitIncomplete);
        } else {
            m_status = std::max(m_status, AfterRunStatus(*report.after, report.summary.end, m_out));
        }
    }
    int status() const { return m_status; }

private:
    const CliOptions& m_options;
    ConsoleRunView::Progress m_progress;
    std::string m_exportFolder;
    std::ostream& m_out;
    std::ostream& m_err;
    std::unique_ptr<ConsoleRunView> m_view;
    std::unique_ptr<ResultList> m_results;
    int m_status = kExitCompleted;
};

// The after-run step over rows read from the store, as after a completed run.
int AfterStoredRows(const CliOptions& options, const Settings& settings, int category, const ResultList& results,
                    const std::string& exportFolder, const RunHooks& hooks, std::ostream& out, std::ostream& err) {
    ConsoleRunView view(out, err, ConsoleRunView::Progress::None, category, options.dataNumber, exportFolder);
    AfterRunRequest request;
    request.category = FindCategory(category);
    request.dataNumberItem = options.dataNumber;
    request.end = RunEnd::Completed;
    request.results = &results;
    request.settings = &settings;
    request.now = StoreNow(hooks);
    request.shell = ExportShell::Console;
    if (options.exportDir) request.exportFolder = exportFolder;
    request.mergeTdx = options.tdx;
    return AfterRunStatus(RunAfterRun(request, AfterRunAnswers{&view, {}}), RunEnd::Completed, out);
}

std::unique_ptr<DurableStore> OpenStore(const Settings& settings, std::ostream& err) {
    Expected<std::unique_ptr<DurableStore>> store = DurableStore::open(StoreFile(settings.storePath));
    if (!store) {
        err << PrintableText(store.error().message) << '\n';
        return nullptr;
    }
    return std::move(*store);
}

// The watch list's lines of a category, merged into TDX on their own before the walk over
// the rest of the market goes on; the end of the run merges the whole category as ever, so a
// failure here only waits for that.
void MergeWatchLines(const Settings& settings, const CategoryEntry& entry, int dataNumber, std::vector<ResultRow> rows,
                     const RunHooks& hooks, std::ostream& out) {
    const StoreTime now = StoreNow(hooks);
    std::unordered_set<std::string> stocks;
    for (const ResultRow& row : rows) stocks.insert(row[1] + row[2]);
    TdxMergeRequest request = MergeRequestFor(entry, dataNumber, settings, std::move(rows), now);
    request.onlyTheirStocks = true;
    const TdxMergeResult merged = MergeIntoExternUser(request);
    const auto local = std::chrono::floor<std::chrono::minutes>(now + LocalUtcOffset(now)) -
                       std::chrono::floor<std::chrono::days>(now + LocalUtcOffset(now));
    char clock[8];
    std::snprintf(clock, sizeof clock, "%02d:%02d", static_cast<int>(local.count() / 60),
                  static_cast<int>(local.count() % 60));
    out << "类别 " << entry.number << " 的自选股 " << stocks.size() << " 只已先写入通达信（" << clock << "）："
        << PrintableText(merged ? merged->message : merged.error().message) << '\n';
}

// Every category of the list one after another; the worst status of them.
int RunCategories(const CliOptions& options, const Settings& settings, DurableStore& durable,
                  ConsoleRunView::Progress progress, const std::string& exportFolder, const RunHooks& hooks,
                  std::ostream& out, std::ostream& err) {
    // The trader's watch list goes first in the THS categories; with --tdx its lines reach TDX
    // as soon as a category has them.
    std::vector<std::string> watchMessages;
    WatchFirst watch = WatchFirstOf(settings, watchMessages);
    for (const std::string& message : watchMessages) out << PrintableText(message) << '\n';
    if (options.tdx) {
        watch.done = [&](const CategoryEntry& entry, std::vector<ResultRow> rows) {
            MergeWatchLines(settings, entry, options.dataNumber, std::move(rows), hooks, out);
        };
    }
    CategoryRunsRequest request;
    request.categories = options.categoryList;
    request.settings = &settings;
    request.store = StoreUse{&durable, options.refresh == "all", watch.stocks.empty() ? nullptr : &watch};
    request.hooks = hooks;
    request.stop = &g_stop;
    request.shell = ExportShell::Console;
    if (options.exportDir) request.exportFolder = exportFolder;
    request.mergeTdx = options.tdx;
    ConsoleCategoryRuns shell(options, progress, exportFolder, out, err);
    RunCategoryList(request, shell);
    return shell.status();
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
            status =
                std::max(status, AfterStoredRows(options, settings, category, results, exportFolder, hooks, out, err));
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
        status = std::max(status, AfterStoredRows(options, settings, category, results, exportFolder, hooks, out, err));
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
    const std::vector<std::string> table =
        found.holdsValues ? RecentChangeTable(found.changes, options.code) : std::vector<std::string>{};
    const std::string none = NoChangesText(found, days, options.code, table.empty() ? 0 : table.size() - 1);
    if (!none.empty()) {
        out << none << '\n';
        return found.holdsValues ? kExitCompleted : kExitIncomplete;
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
        if (const Expected<void> folder = CheckTdxFolder(loaded->settings); !folder) {
            err << (options.tdx      ? "--tdx "
                    : options.blocks ? "--blocks "
                                     : "--series ")
                << folder.error().message << '\n';
            return kExitBadUsage;
        }
    }
    const std::unique_ptr<DurableStore> durable = OpenStore(loaded->settings, err);
    if (!durable) return kExitIncomplete;
    if (status->parsed()) {
        std::vector<std::string> watchMessages;  // a run says them
        out << StatusReport(*durable, loaded->settings, options.runs, StoreNow(hooks),
                            WatchFirstOf(loaded->settings, watchMessages));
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
