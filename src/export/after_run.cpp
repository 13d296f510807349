#include "export/after_run.h"

#include <filesystem>
#include <system_error>

#include "export/fuller_file.h"
#include "platform/utf8_path.h"
#include "web/printable_text.h"

ExportVerdict WeighExport(ExportShell shell, const CategoryEntry& category, const std::string& folder, int rows,
                          RunEnd end) {
    ExportVerdict verdict;
    verdict.path = ExportPath(folder, category.number);
    verdict.rows = rows;
    verdict.decision = DecideExport(shell, category, verdict.path, rows, end);
    return verdict;
}

std::string ReplaceQuestion(const ExportVerdict& verdict) {
    const std::string lines = std::to_string(verdict.decision.existingLines);
    if (verdict.decision.nothingCollected) {
        return verdict.path + " 已有 " + lines + " 行，而本次采集没有取得数据。要替换它吗？";
    }
    return verdict.path + " 已有 " + lines + " 行，本次只有 " + std::to_string(verdict.rows) + " 行。要替换它吗？";
}

std::string NoExportText(const ExportVerdict& verdict) {
    using Verdict = ExportDecision::Verdict;
    const std::string there =
        verdict.decision.fileThere ? "，原有文件保持不变：" + PrintableText(verdict.path) : std::string{};
    switch (verdict.decision.verdict) {
        case Verdict::Refuse:
            return (verdict.decision.siteChanged ? "网站的页面可能已改版，未导出" : "本次采集没有取得数据，未导出") +
                   there + "。";
        case Verdict::Quiet:
            return "近期没有变化，未导出" + there + "。";
        case Verdict::Ask:
            return "未导出：" + PrintableText(verdict.path) + " 已有 " +
                   std::to_string(verdict.decision.existingLines) + " 行，本次只有 " + std::to_string(verdict.rows) +
                   " 行，原文件保持不变。";
        case Verdict::Write:
            break;
    }
    return {};
}

Expected<void> CheckTdxFolder(const Settings& settings) {
    std::error_code ec;
    const std::string& tdx = settings.tdxFolder;
    if (tdx.empty() || !std::filesystem::is_directory(PathFromUtf8(tdx), ec)) {
        return Error{ErrorKind::Setting,
                     "需要设置 TdxFolder 为通达信的安装文件夹" +
                         (tdx.empty() ? std::string{} : "：" + PrintableText(DisplayPathText(tdx)))};
    }
    return {};
}

namespace {

TdxAfterRun MergeAfterRun(const AfterRunRequest& request) {
    TdxAfterRun done;
    // Lines of an unfinished run would replace every line of the category in TDX.
    if (request.end != RunEnd::Completed) {
        done.verdict = TdxAfterRun::Verdict::NotCompleted;
        done.message =
            request.end == RunEnd::SiteChanged ? "网站的页面可能已改版，未写入通达信。" : "采集未完成，未写入通达信。";
        return done;
    }
    const ResultList& rows = *request.results;
    const TdxMergeResult merged = MergeIntoExternUser(MergeRequestFor(
        *request.category, request.dataNumberItem, *request.settings, rows.rows(1, rows.rowCount()), request.now));
    if (!merged) {
        done.verdict = TdxAfterRun::Verdict::Failed;
        done.message = merged.error().message;
        return done;
    }
    done.merge = *merged;
    done.message = merged->message;
    return done;
}

// The blocks or the series after a run: written from the store only after a completed run, whose
// values the store now holds; `what` names them in the message that says why not.
TdxStepResult StepAfterRun(const AfterRunRequest& request, const std::string& what,
                           const std::function<TdxStepResult(DurableStore&)>& step) {
    if (request.end != RunEnd::Completed) {
        return {false, (request.end == RunEnd::SiteChanged ? "网站的页面可能已改版，未写入通达信"
                                                           : "采集未完成，未写入通达信") +
                           what + "。"};
    }
    if (request.store == nullptr) return {false, "没有数据库，未写入通达信" + what + "。"};
    return step(*request.store);
}

}  // namespace

AfterRunOutcome RunAfterRun(const AfterRunRequest& request, const AfterRunAnswers& answers) {
    AfterRunOutcome outcome;
    if (request.exportFolder) {
        outcome.exportVerdict = WeighExport(request.shell, *request.category, *request.exportFolder,
                                            request.results->rowCount(), request.end);
        const ExportDecision::Verdict verdict = outcome.exportVerdict->decision.verdict;
        const bool write = verdict == ExportDecision::Verdict::Write ||
                           (verdict == ExportDecision::Verdict::Ask && answers.replaceFuller &&
                            answers.replaceFuller(*outcome.exportVerdict));
        if (write) outcome.exported = ExportResults(*answers.view, *request.results);
    }
    if (request.mergeTdx) outcome.tdx = MergeAfterRun(request);
    if (request.blocks) {
        outcome.blocks = StepAfterRun(request, "板块", [&request](DurableStore& store) {
            return WriteBlocksStep(store, *request.settings, request.today, request.now, false, request.tdxRunning);
        });
    }
    if (request.series) {
        outcome.series = StepAfterRun(request, "序列数据", [&request](DurableStore& store) {
            return WriteSeriesStep(store, *request.settings, false);
        });
    }
    return outcome;
}
