// haldrun-cli export: the newest stored rows of the categories through the after-run step, as
// after a completed run, and the TDX blocks and series; nothing is fetched.
#include <algorithm>
#include <memory>

#include "cli/category_options.h"
#include "cli/command.h"
#include "cli/console_run_view.h"
#include "cli/exit_status.h"
#include "collect/category_table.h"
#include "collect/recent_changes.h"
#include "collect/recent_changes_run.h"
#include "collect/result_list.h"
#include "collect/stored_rows.h"
#include "sources/value_kind.h"
#include "store/durable_store.h"

namespace {

class ExportCommand : public Command {
public:
    ExportCommand() : Command("export", "把数据库中最新的数据导出（不联网）") {}

    void addOptions(CLI::App& command) override {
        m_options.addTo(command, false);
        addSettingsOptions(command);
        command.add_flag("--remove", m_options.remove,
                         "与 --blocks、--series 同用：移除 Haldrun 写入通达信的板块、序列数据");
        // Accepted everywhere, so a script can pass it to every command; these print no progress.
        command.add_flag("--quiet", m_quiet, "不在 stderr 显示进度（export 本就不显示）");
    }
    Expected<void> checkUsage() override {
        if (m_options.remove && !m_options.blocks && !m_options.series) {
            return Error{ErrorKind::Setting, "--remove 需要与 --blocks 或 --series 同用"};
        }
        // The blocks and series read the store alone: no category is needed for them, only for
        // an export or a merge beside them.
        const bool tdxStepsOnly = m_options.categories.empty() && (m_options.blocks || m_options.series) &&
                                  !m_options.exportDir && !m_options.tdx;
        if (!tdxStepsOnly) {
            if (const Expected<void> list = m_options.parseList(); !list) return list;
        }
        if (!m_options.exportDir && !m_options.tdx && !m_options.blocks && !m_options.series) {
            return Error{ErrorKind::Setting, "export 需要 --export DIR、--tdx、--blocks 或 --series"};
        }
        return {};
    }
    Expected<void> prepare(const Settings& settings, CommandContext& context) override {
        return m_options.prepare(settings, context);
    }
    int execute(const Settings& settings, DurableStore* store, CommandContext& context) override {
        const int exported =
            m_options.categoryList.empty() ? kExitCompleted : exportFromStore(settings, *store, context);
        return std::max(exported, TdxSteps(m_options, settings, *store, context.hooks, context.out));
    }

private:
    // Export and merge of the newest stored rows, without a request.
    int exportFromStore(const Settings& settings, DurableStore& store, CommandContext& context) {
        int status = kExitCompleted;
        for (const int category : m_options.categoryList) {
            ResultList results;
            const CategoryEntry& entry = *FindCategory(category);
            if (entry.input == CategoryInput::History) {
                const StoredChanges found =
                    ChangesFromStore(store, ChangeOptions{Today(context.hooks), settings.changeDays});
                if (!found.holdsValues) {
                    context.out << NothingToCompareText() << '\n';
                    status = std::max(status, kExitIncomplete);
                    continue;
                }
                for (ResultList::Row& row : RecentChangeRows(found.changes, DataNumberRange(entry, settings).first)) {
                    results.append(row[1], row[2], row[3], row[4], row[5]);
                }
                status = std::max(status, afterStoredRows(settings, category, results, context));
                continue;
            }
            // Rows made of a value from another source or an older reader are no answer of the
            // sources set now: they are left out, and the user is told to collect again.
            // Categories 2 to 4 take the data number of this export's selector, as a run would.
            const int stale =
                AppendStoredRows(store, entry, m_options.dataNumber, CurrentValueMarks(settings), results);
            if (stale > 0) {
                context.out << "类别 " << category << " 有 " << stale
                            << " 只股票的存储数据来自另一来源或旧版读取程序，未导出；请重新采集。\n";
            }
            if (results.rowCount() == 0) {
                context.out << "数据库中没有类别 " << category << " 的数据，请先采集。\n";
                status = std::max(status, kExitIncomplete);
                continue;
            }
            status = std::max(status, afterStoredRows(settings, category, results, context));
        }
        return status;
    }

    // The after-run step over rows read from the store, as after a completed run.
    int afterStoredRows(const Settings& settings, int category, const ResultList& results, CommandContext& context) {
        ConsoleRunView view(context.out, context.err, ConsoleRunView::Progress::None, category, m_options.dataNumber,
                            m_options.exportFolder);
        AfterRunRequest request;
        request.category = FindCategory(category);
        request.dataNumberItem = m_options.dataNumber;
        request.end = RunEnd::Completed;
        request.results = &results;
        request.settings = &settings;
        request.now = StoreNow(context.hooks);
        request.shell = ExportShell::Console;
        if (m_options.exportDir) request.exportFolder = m_options.exportFolder;
        request.mergeTdx = m_options.tdx;
        return AfterRunStatus(RunAfterRun(request, AfterRunAnswers{&view, {}}), RunEnd::Completed, context.out);
    }

    CategoryOptions m_options;
    bool m_quiet = false;  // taken and ignored: an export shows no progress
};

}  // namespace

std::unique_ptr<Command> MakeExportCommand() {
    return std::make_unique<ExportCommand>();
}
