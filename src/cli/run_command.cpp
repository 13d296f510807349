// haldrun-cli run: the categories one after another over the durable store, each followed by the
// after-run step, then the TDX blocks and series.
#include <algorithm>
#include <atomic>
#include <memory>

#include "cli/category_options.h"
#include "cli/command.h"
#include "cli/console_run_view.h"
#include "cli/exit_status.h"
#include "collect/category_table.h"
#include "collect/result_list.h"
#include "collect/run_assembly.h"
#include "export/category_runs.h"
#include "export/tdx_watch_list.h"
#include "export/watch_merge.h"
#include "platform/console.h"
#include "platform/stop_signals.h"
#include "store/durable_store.h"
#include "web/printable_text.h"

namespace {

std::atomic<bool> g_stop{false};
// The stop flag is also raised by a source that refuses us (a ban); only a signal means the
// user wants no export.
std::atomic<bool> g_signalled{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

// The console as the shell of a list of categories: a view and a fresh result list for each.
class ConsoleCategoryRuns : public CategoryRunsShell {
public:
    ConsoleCategoryRuns(const CategoryOptions& options, bool quiet, ConsoleRunView::Progress progress,
                        std::ostream& out, std::ostream& err)
        : m_options(options), m_quiet(quiet), m_progress(progress), m_out(out), m_err(err) {}

    bool goOn() override {
        // A ban raises the stop flag for its own run only; a signal stops the rest.
        if (g_signalled.load()) return false;
        g_stop.store(false);
        return true;
    }
    RunView& viewFor(int category, int, int) override {
        m_view = std::make_unique<ConsoleRunView>(m_out, m_err, m_progress, category, m_options.dataNumber,
                                                  m_options.exportFolder);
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
            if (!m_quiet) m_err << "已停止：已处理 " << report.summary.counts.visits << " 只\n";
            m_status = std::max(m_status, kExitIncomplete);
        } else {
            m_status = std::max(m_status, AfterRunStatus(*report.after, report.summary.end, m_out));
        }
    }
    int status() const { return m_status; }

private:
    const CategoryOptions& m_options;
    bool m_quiet;
    ConsoleRunView::Progress m_progress;
    std::ostream& m_out;
    std::ostream& m_err;
    std::unique_ptr<ConsoleRunView> m_view;
    std::unique_ptr<ResultList> m_results;
    int m_status = kExitCompleted;
};

class RunCommand : public Command {
public:
    RunCommand() : Command("run", "采集类别（与窗口中按“开 始”相同），可随后导出") {}

    void addOptions(CLI::App& command) override {
        m_options.addTo(command, true);
        addSettingsOptions(command);
        command.add_option("--refresh", m_refresh, "all：不论数据库中的数据多新，全部重新采集")
            ->check(CLI::IsMember({"all"}));
        command.add_flag("--quiet", m_quiet, "不在 stderr 显示进度");
    }
    Expected<void> checkUsage() override { return m_options.parseList(); }
    Expected<void> prepare(const Settings& settings, CommandContext& context) override {
        return m_options.prepare(settings, context);
    }
    int execute(const Settings& settings, DurableStore* store, CommandContext& context) override {
        StopSignals signals(g_stop, g_signalled);
        const int ran = runCategories(settings, *store, context);
        if (g_signalled.load()) return ran;
        return std::max(ran, TdxSteps(m_options, settings, *store, context.hooks, context.out));
    }

private:
    // Every category of the list one after another; the worst status of them.
    int runCategories(const Settings& settings, DurableStore& store, CommandContext& context) {
        const ConsoleRunView::Progress progress = m_quiet                 ? ConsoleRunView::Progress::None
                                                  : context.errIsTerminal ? ConsoleRunView::Progress::LiveBar
                                                                          : ConsoleRunView::Progress::Lines;
        // The trader's watch list goes first in the THS categories; with --tdx its lines reach TDX
        // as soon as a category has them.
        std::vector<std::string> watchMessages;
        WatchFirst watch = WatchFirstOf(settings, watchMessages);
        for (const std::string& message : watchMessages) context.out << PrintableText(message) << '\n';
        if (m_options.tdx) {
            watch.done = [&](const CategoryEntry& entry, std::vector<ResultRow> rows) {
                context.out << MergeWatchLines(settings, entry, m_options.dataNumber, std::move(rows),
                                               StoreNow(context.hooks))
                            << '\n';
            };
        }
        CategoryRunsRequest request;
        request.categories = m_options.categoryList;
        request.settings = &settings;
        request.store = StoreUse{&store, m_refresh == "all", watch.stocks.empty() ? nullptr : &watch};
        request.hooks = context.hooks;
        request.stop = &g_stop;
        request.shell = ExportShell::Console;
        if (m_options.exportDir) request.exportFolder = m_options.exportFolder;
        request.mergeTdx = m_options.tdx;
        ConsoleCategoryRuns shell(m_options, m_quiet, progress, context.out, context.err);
        RunCategoryList(request, shell);
        return shell.status();
    }

    CategoryOptions m_options;
    std::string m_refresh;
    bool m_quiet = false;
};

}  // namespace

std::unique_ptr<Command> MakeRunCommand() {
    return std::make_unique<RunCommand>();
}
