#pragma once

#include <CLI/CLI.hpp>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "collect/run_assembly.h"
#include "config/settings.h"
#include "platform/expected.h"

class DurableStore;
class RunLog;

// What a command is handed besides its own options: the streams (also into the log once it is
// opened), whether stderr is a terminal, the hooks of a test and the command line as typed.
struct CommandContext {
    std::ostream& out;
    std::ostream& err;
    bool errIsTerminal = false;
    const RunHooks& hooks;
    RunLog& log;
    std::vector<std::string> arguments;  // argv as given, the program's name first
};

// One command of haldrun-cli. It adds its options, checks what the parser cannot, and does its
// work over the settings and the store, which ExecuteCommand reads and opens for every command
// alike; its result is the exit status. A check that fails returns the Error whose message is
// the line for stderr.
class Command {
public:
    Command(std::string name, std::string description);
    virtual ~Command() = default;
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    const std::string& name() const { return m_name; }
    const std::string& description() const { return m_description; }

    // Adds the options to `command`, the command's own part of the parser.
    virtual void addOptions(CLI::App& command) = 0;
    // Options that do not go together, before the settings are read: bad usage.
    virtual Expected<void> checkUsage() { return {}; }
    // What the command needs of the settings before it opens the store (folders, the log): bad usage.
    virtual Expected<void> prepare(const Settings&, CommandContext&) { return {}; }
    // False for a command that never opens the store.
    virtual bool needsStore() const { return true; }
    // The work; `store` is null when needsStore() is false.
    virtual int execute(const Settings& settings, DurableStore* store, CommandContext& context) = 0;

protected:
    // --settings FILE and --set KEY=VALUE, the options of every command.
    void addSettingsOptions(CLI::App& command);

private:
    friend int ExecuteCommand(Command& command, CommandContext& context);

    std::string m_name;
    std::string m_description;
    std::optional<std::string> m_settingsFile;
    std::vector<std::string> m_sets;
};

// After a parse that chose `command`: its usage checks, the settings (haldrun.ini beside the
// program, the user's file, every --set in order), its preparation, the store, then its work. A
// step that fails says why in one line on stderr and ends the command with its exit status.
int ExecuteCommand(Command& command, CommandContext& context);

// Parses `argc`/`argv` with `parser`, whose options are all added: the exit status when the
// parse ends the command (help, or a parse error worded by usage_error), else nothing.
std::optional<int> ParseCommandLine(CLI::App& parser, int argc, const char* const* argv, CommandContext& context);

// Today's Beijing day ("2027-01-04"), or the hooks'.
std::string Today(const RunHooks& hooks);

// The commands of haldrun-cli, each in its own file.
std::unique_ptr<Command> MakeRunCommand();
std::unique_ptr<Command> MakeExportCommand();
std::unique_ptr<Command> MakeStatusCommand();
std::unique_ptr<Command> MakeChangesCommand();
std::unique_ptr<Command> MakeProbeCommand();
