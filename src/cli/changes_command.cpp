// haldrun-cli changes: what changed lately, as a table for a person at a terminal.
#include <memory>
#include <optional>

#include "cli/command.h"
#include "cli/exit_status.h"
#include "collect/recent_changes.h"
#include "collect/recent_changes_run.h"
#include "store/durable_store.h"

namespace {

class ChangesCommand : public Command {
public:
    ChangesCommand() : Command("changes", "近期变化（类别 9）以表格列出，最新的在前（不联网）") {}

    void addOptions(CLI::App& command) override {
        command.add_option("--days", m_days, "最近多少天（默认设置 ChangeDays，7）")->check(CLI::Range(1, 366));
        command.add_option("--code", m_code, "只列出这只股票（六位代码）");
        addSettingsOptions(command);
        command.add_flag("--quiet", m_quiet, "不在 stderr 显示进度（changes 本就不显示）");
    }
    int execute(const Settings& settings, DurableStore* store, CommandContext& context) override {
        const int days = m_days.value_or(settings.changeDays);
        const StoredChanges found = ChangesFromStore(*store, ChangeOptions{Today(context.hooks), days});
        const std::vector<std::string> table =
            found.holdsValues ? RecentChangeTable(found.changes, m_code) : std::vector<std::string>{};
        const std::string none = NoChangesText(found, days, m_code, table.empty() ? 0 : table.size() - 1);
        if (!none.empty()) {
            context.out << none << '\n';
            return found.holdsValues ? kExitCompleted : kExitIncomplete;
        }
        for (const std::string& line : table) context.out << line << '\n';
        return kExitCompleted;
    }

private:
    std::optional<int> m_days;
    std::string m_code;
    bool m_quiet = false;  // taken and ignored: changes shows no progress
};

}  // namespace

std::unique_ptr<Command> MakeChangesCommand() {
    return std::make_unique<ChangesCommand>();
}
