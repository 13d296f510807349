#include "cli/usage_error.h"

#include <regex>
#include <string_view>

#include "web/printable_text.h"

namespace {

// By type: get_name() of an error raised in a subcommand is the subcommand's name.
template <class T>
bool Is(const CLI::Error& error) {
    return dynamic_cast<const T*>(&error) != nullptr;
}

// CLI11 words its errors as "NAME: detail" or "NAME is required"; the parts carry what the
// user typed, which is all that survives into the Chinese text.
std::string Worded(const CLI::Error& error) {
    const std::string what = error.what();
    std::smatch m;
    if (Is<CLI::ExtrasError>(error)) {
        const size_t colon = what.find(": ");
        return "无法识别的参数：" + (colon == std::string::npos ? what : what.substr(colon + 2));
    }
    if (Is<CLI::RequiredError>(error)) {
        if (what.starts_with("A subcommand") || what.starts_with("Requires at least")) {
            return "需要一个子命令：run、export、status、changes 或 probe";
        }
        if (std::regex_match(what, m, std::regex("(.*) is required"))) return "缺少必需的选项 " + m.str(1);
        return "缺少必需的选项";
    }
    if (Is<CLI::ArgumentMismatch>(error)) {
        if (std::regex_match(what, m, std::regex("(\\S+): .*"))) return "选项 " + m.str(1) + " 缺少取值或取值个数不对";
        if (std::regex_match(what, m, std::regex(".* arguments to (\\S+), got.*"))) {
            return "选项 " + m.str(1) + " 缺少取值或取值个数不对";
        }
        return "选项缺少取值或取值个数不对";
    }
    if (Is<CLI::ConversionError>(error)) {
        if (std::regex_match(what, m, std::regex("Could not convert: (\\S+) = (.*)"))) {
            return "选项 " + m.str(1) + " 的取值无效：" + m.str(2);
        }
        if (std::regex_match(what, m, std::regex("The value (.*) is not an allowed value for (\\S+)"))) {
            return "选项 " + m.str(2) + " 的取值无效：" + m.str(1);
        }
        if (std::regex_match(what, m, std::regex("(\\S+): .*"))) return "选项 " + m.str(1) + " 不带取值";
        return "选项的取值无效";
    }
    if (Is<CLI::ValidationError>(error)) {
        if (std::regex_match(what, m, std::regex("(\\S+): Value (.*) not in range (.*) to (.*)"))) {
            return "选项 " + m.str(1) + " 的取值 " + m.str(2) + " 不在 " + m.str(3) + " 到 " + m.str(4) + " 之间";
        }
        if (std::regex_match(what, m, std::regex("(\\S+): (.*) not in \\{(.*)\\}"))) {
            return "选项 " + m.str(1) + " 的取值 " + m.str(2) + " 无效，只能是 " + m.str(3);
        }
        // The checks of this program word their own reason in Chinese.
        if (std::regex_match(what, m, std::regex("(\\S+): (.*)")))
            return "选项 " + m.str(1) + " 的取值无效：" + m.str(2);
        return "选项的取值无效";
    }
    if (Is<CLI::RequiresError>(error) || Is<CLI::ExcludesError>(error)) return "这些选项不能这样组合";
    return "命令行参数有误";
}

}  // namespace

std::string UsageErrorText(const CLI::Error& error) {
    return PrintableText(Worded(error) + "。用 --help 查看用法。");
}

namespace {

void ChineseOptions(CLI::App& app) {
    app.set_help_flag("-h,--help", "显示此帮助并退出");
    for (CLI::Option* option : app.get_options()) {
        if (option->get_group() == "Options") option->group("选项");
    }
    for (CLI::App* command : app.get_subcommands([](CLI::App*) { return true; })) {
        command->group("子命令");
        ChineseOptions(*command);
    }
}

}  // namespace

void SpeakChinese(CLI::App& app) {
    app.failure_message([](const CLI::App*, const CLI::Error& error) { return UsageErrorText(error) + "\n"; });
    const auto formatter = app.get_formatter();
    formatter->label("Usage", "用法");
    formatter->label("OPTIONS", "选项");
    formatter->label("SUBCOMMAND", "子命令");
    formatter->label("SUBCOMMANDS", "子命令");
    formatter->label("Subcommands", "子命令");
    formatter->label("REQUIRED", "必需");
    ChineseOptions(app);
}
