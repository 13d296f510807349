// haldrun-cli status: the latest runs, the stocks that failed last and what tonight costs.
#include <memory>

#include "cli/command.h"
#include "cli/exit_status.h"
#include "collect/run_assembly.h"
#include "collect/tonight_status.h"
#include "export/tdx_watch_list.h"
#include "store/durable_store.h"

namespace {

class StatusCommand : public Command {
public:
    StatusCommand() : Command("status", "最近的采集记录，以及上一次失败的股票") {}

    void addOptions(CLI::App& command) override {
        command.add_option("--runs", m_runs, "显示的次数（默认 10）")->check(CLI::Range(1, 1000));
        addSettingsOptions(command);
        command.add_flag("--quiet", m_quiet, "不在 stderr 显示进度（status 本就不显示）");
    }
    int execute(const Settings& settings, DurableStore* store, CommandContext& context) override {
        std::vector<std::string> watchMessages;  // a run says them
        context.out << StatusReport(*store, settings, m_runs, StoreNow(context.hooks),
                                    WatchFirstOf(settings, watchMessages));
        return kExitCompleted;
    }

private:
    int m_runs = 10;
    bool m_quiet = false;  // taken and ignored: status shows no progress
};

}  // namespace

std::unique_ptr<Command> MakeStatusCommand() {
    return std::make_unique<StatusCommand>();
}
