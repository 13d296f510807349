#include "cli/category_options.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "cli/exit_status.h"
#include "cli/run_log.h"
#include "collect/category_table.h"
#include "export/category_runs.h"
#include "export/export_decision.h"
#include "export/tdx_steps.h"
#include "platform/utf8_path.h"
#include "store/durable_store.h"
#include "store/store_path.h"
#include "web/printable_text.h"

namespace {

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

// "1-9": the selector's categories.
std::string CategoryRangeText() {
    return "1-" + std::to_string(Categories().size());
}

}  // namespace

void CategoryOptions::addTo(CLI::App& command, bool categoryRequired) {
    CLI::Option* category =
        command.add_option("--category", categories, "类别 " + CategoryRangeText() + "，可用逗号和范围（1,4-9）或 all");
    if (categoryRequired) category->required();
    command
        .add_option("--data-number", dataNumber,
                    "数据编号选择框的第 K 项（1-" + std::to_string(kDataNumberSelectorItems) + "，默认 1）")
        ->check(CLI::Range(1, kDataNumberSelectorItems));
    command.add_option("--export", exportDir, "导出到此文件夹");
    command.add_flag("--tdx", tdx, "合并进通达信的 T0002/signals/extern_user.txt（设置 TdxFolder）");
    command.add_flag("--blocks", blocks, "把数据库中的概念和近期变化写成通达信自定义板块（T0002/blocknew）");
    command.add_flag("--series", series, "把股东户数、户均持股、主力成本写成通达信序列数据（T0002/signals）");
    command.add_flag("--log", log, "把本次的输出也追加到数据库旁的 haldrun-cli.log（计划任务用）");
}

Expected<void> CategoryOptions::parseList() {
    categoryList = ParseCategories(categories);
    if (categoryList.empty()) {
        return Error{ErrorKind::Setting, "--category: 需要 " + CategoryRangeText() +
                                             "、逗号分隔的类别或范围（如 1,4-9），或 all：" +
                                             PrintableText(categories)};
    }
    return {};
}

Expected<void> CategoryOptions::prepare(const Settings& settings, CommandContext& context) {
    if (log) {
        std::string command = "haldrun-cli";
        for (size_t i = 1; i < context.arguments.size(); ++i) command += " " + context.arguments[i];
        const std::filesystem::path file = LogFileBeside(StoreFile(settings.storePath));
        if (!context.log.open(file, command)) {
            context.err << "无法写入日志 " << PrintableText(DisplayPath(file)) << '\n';
        }
    }
    exportFolder = AbsoluteFolder(exportDir.value_or(std::string{}));
    if (exportDir && !WritableFolder(exportFolder)) {
        return Error{ErrorKind::NoFolder, "导出文件夹不存在或不可写：" + PrintableText(*exportDir)};
    }
    if (tdx || blocks || series) {
        if (const Expected<void> folder = CheckTdxFolder(settings); !folder) {
            return Error{folder.error().kind, std::string(tdx      ? "--tdx "
                                                          : blocks ? "--blocks "
                                                                   : "--series ") +
                                                  folder.error().message};
        }
    }
    return {};
}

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

int TdxSteps(const CategoryOptions& options, const Settings& settings, DurableStore& store, const RunHooks& hooks,
             std::ostream& out) {
    int status = kExitCompleted;
    if (options.blocks) {
        const TdxStepResult blocks =
            WriteBlocksStep(store, settings, Today(hooks), StoreNow(hooks), options.remove, hooks.tdxRunning);
        out << blocks.message << '\n';
        if (!blocks.ok) status = kExitIncomplete;
    }
    if (options.series) {
        const TdxStepResult series = WriteSeriesStep(store, settings, options.remove);
        out << series.message << '\n';
        if (!series.ok) status = kExitIncomplete;
    }
    return status;
}
