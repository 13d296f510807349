#include "cli/command.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "cli/exit_status.h"
#include "platform/executable_dir.h"
#include "platform/utf8_path.h"
#include "sources/beijing_today.h"
#include "store/durable_store.h"
#include "store/store_path.h"
#include "web/printable_text.h"

namespace {

std::string ProgramDir(const std::vector<std::string>& arguments) {
    if (const auto dir = ExecutableDir()) return Utf8FromPath(*dir);
    if (arguments.empty()) return {};
    std::error_code ec;
    return Utf8FromPath(std::filesystem::absolute(PathFromUtf8(arguments.front()), ec).parent_path());
}

// The settings file, then every --set in order. An error's message is the line to print.
Expected<Settings> LoadCommandSettings(const std::optional<std::string>& file, const std::vector<std::string>& sets,
                                       const std::string& programDir) {
    SettingsResult loaded = LoadSettings(file, programDir);
    // A settings file may quote anything, a bad line (缺少 "=") included.
    if (!loaded.has_value()) return Error{ErrorKind::Setting, PrintableText(loaded.error().message)};
    for (const std::string& pair : sets) {
        const size_t equals = pair.find('=');
        if (equals == std::string::npos) {
            return Error{ErrorKind::Setting, "--set 需要 KEY=VALUE 的形式：" + PrintableText(pair)};
        }
        if (const Expected<void> applied =
                ApplySetting(loaded->settings, pair.substr(0, equals), pair.substr(equals + 1));
            !applied) {
            return Error{ErrorKind::Setting, "--set " + PrintableText(applied.error().message)};
        }
    }
    return std::move(loaded->settings);
}

int Refuse(const Error& error, int status, CommandContext& context) {
    context.err << error.message << '\n';
    return status;
}

}  // namespace

Command::Command(std::string name, std::string description)
    : m_name(std::move(name)), m_description(std::move(description)) {}

void Command::addSettingsOptions(CLI::App& command) {
    command.add_option("--settings", m_settingsFile, "设置文件（INI）");
    command.add_option("--set", m_sets, "覆盖一项设置：KEY=VALUE（可多次）");
}

int ExecuteCommand(Command& command, CommandContext& context) {
    if (const Expected<void> usage = command.checkUsage(); !usage) return Refuse(usage.error(), kExitBadUsage, context);
    const Expected<Settings> settings =
        LoadCommandSettings(command.m_settingsFile, command.m_sets, ProgramDir(context.arguments));
    if (!settings) return Refuse(settings.error(), kExitBadUsage, context);
    if (const Expected<void> prepared = command.prepare(*settings, context); !prepared) {
        return Refuse(prepared.error(), kExitBadUsage, context);
    }
    if (!command.needsStore()) return command.execute(*settings, nullptr, context);
    Expected<std::unique_ptr<DurableStore>> store = DurableStore::open(StoreFile(settings->storePath));
    if (!store)
        return Refuse(Error{store.error().kind, PrintableText(store.error().message)}, kExitIncomplete, context);
    return command.execute(*settings, store->get(), context);
}

std::string Today(const RunHooks& hooks) {
    return hooks.today ? hooks.today() : TodayInBeijing();
}

std::optional<int> ParseCommandLine(CLI::App& parser, int argc, const char* const* argv, CommandContext& context) {
    try {
        parser.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return parser.exit(e, context.out, context.err) == 0 ? kExitCompleted : kExitBadUsage;
    }
    return std::nullopt;
}
