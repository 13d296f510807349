#include "cli/run_cli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/run_log.h"
#include "cli/usage_error.h"
#include "platform/console.h"

int RunCli(int argc, const char* const* argv, std::ostream& printed, std::ostream& printedErr, bool errIsTerminal,
           const RunHooks& hooks) {
    RunLog log(printed, printedErr);
    CommandContext context{log.out(), log.err(), errIsTerminal, hooks, log, {argv, argv + std::max(argc, 0)}};
    // The probe is no step of an evening: it has a parser of its own and stays out of the help.
    if (argc > 1 && std::string(argv[1]) == "probe") {
        const std::unique_ptr<Command> probe = MakeProbeCommand();
        CLI::App parser{probe->description(), "haldrun-cli probe"};
        probe->addOptions(parser);
        SpeakChinese(parser);
        if (const std::optional<int> ended = ParseCommandLine(parser, argc - 1, argv + 1, context)) return *ended;
        return ExecuteCommand(*probe, context);
    }
    std::vector<std::unique_ptr<Command>> commands;
    commands.push_back(MakeRunCommand());
    commands.push_back(MakeExportCommand());
    commands.push_back(MakeStatusCommand());
    commands.push_back(MakeChangesCommand());
    CLI::App parser{"Haldrun：采集同花顺、东方财富的个股资料，导出通达信外部数据文件", "haldrun-cli"};
    parser.require_subcommand(1);
    std::vector<CLI::App*> parts;
    for (const std::unique_ptr<Command>& command : commands) {
        parts.push_back(parser.add_subcommand(command->name(), command->description()));
        command->addOptions(*parts.back());
    }
    SpeakChinese(parser);
    if (const std::optional<int> ended = ParseCommandLine(parser, argc, argv, context)) return *ended;
    for (size_t i = 0; i < commands.size(); ++i) {
        if (parts[i]->parsed()) return ExecuteCommand(*commands[i], context);
    }
    return kExitBadUsage;  // require_subcommand(1) leaves no other way
}

int RunCli(int argc, const char* const* argv) {
    return RunCli(argc, argv, std::cout, std::cerr, StderrIsTerminal());
}
