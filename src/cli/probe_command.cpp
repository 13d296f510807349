// haldrun-cli probe [--save DIR] [--today YYYY-MM-DD] [--settings FILE] [--set KEY=VALUE]...
// One request to each of today's sources, printed as a table on `out`; 0 when all are ok,
// 1 when one is not, 2 for bad usage or settings.
#include <memory>
#include <optional>
#include <string>

#include "cli/command.h"
#include "sources/current/periods.h"
#include "sources/current/probe.h"

namespace {

class ProbeCommand : public Command {
public:
    ProbeCommand() : Command("probe", "向每个数据源各发一个请求，检查今天的接口是否仍按本程序的读法回答") {}

    void addOptions(CLI::App& command) override {
        command.add_option("--save", m_saveDir, "把每个回答原样存到此文件夹");
        command.add_option("--today", m_today, "按这一天（YYYY-MM-DD）选报告期和解禁日期，默认北京时间今天")
            ->check([](const std::string& day) {
                return QuarterEndsUpTo(day, 1).empty() ? std::string("不是 YYYY-MM-DD 格式的日期") : std::string{};
            });
        addSettingsOptions(command);
        // Taken and ignored like in export and status: the probe shows no progress.
        command.add_flag("--quiet", m_quiet, "不在 stderr 显示进度（probe 本就不显示）");
    }
    bool needsStore() const override { return false; }
    int execute(const Settings& settings, DurableStore*, CommandContext& context) override {
        return PrintProbe(RunProbe(settings, nullptr, m_saveDir, m_today), context.out);
    }

private:
    std::optional<std::string> m_saveDir;
    std::string m_today;
    bool m_quiet = false;
};

}  // namespace

std::unique_ptr<Command> MakeProbeCommand() {
    return std::make_unique<ProbeCommand>();
}
