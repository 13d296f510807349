#include "collect/run_frame.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "record/cell_bound.h"
#include "web/gbk_codec.h"
#include "web/saturating_number.h"

namespace {

constexpr const char* kIdleCaption = "开 始";
constexpr const char* kRunningCaption = "运 行";

void ShowIdleDisplay(CollectionRun& run) {
    run.view.setStartCaption(kIdleCaption);
    run.view.setRunningDisplay(false);
}

std::string WholeNumberText(double value) {
    if (!std::isfinite(value)) return "0";
    return std::to_string(SaturatingRound(value));
}

// What the user should know of a run besides its outcome.
std::string RunNotes(const CollectionRun& run) {
    std::string notes;
    if (run.counts.invalidCodes > 0)
        notes += "（另有 " + std::to_string(run.counts.invalidCodes) + " 条代码无效的记录被跳过）";
    if (run.counts.cutCells > 0) {
        notes += "（有 " + std::to_string(run.counts.cutCells) + " 个单元格超过 " + std::to_string(kMaxCellBytes) +
                 " 字节，已截断）";
    }
    return notes;
}

// The run ends short of its total: the rows stay for export, and the user learns how far it got.
void ReportIncomplete(CollectionRun& run, double expectedTotal) {
    run.end = RunEnd::Incomplete;
    ShowIdleDisplay(run);
    run.view.showMessage("数据采集未完成：已处理 " + std::to_string(run.counts.visits) + " 只，共 " +
                         WholeNumberText(expectedTotal) + " 只。已采集的数据仍可导出。" + RunNotes(run));
}

void ReportNothingCollected(CollectionRun& run, const std::string& message) {
    run.end = RunEnd::NothingCollected;
    ShowIdleDisplay(run);
    run.view.showMessage(message + RunNotes(run));
}

bool SameCount(int visits, double total) {
    return std::fabs(visits - total) <= 0.0000001;
}

}  // namespace

void BeginRun(CollectionRun& run, bool clearResults, bool resetCounter) {
    if (resetCounter) run.resetCounts();
    run.end = RunEnd::None;
    run.view.setStartCaption(kRunningCaption);
    if (clearResults) run.results.clear();
    run.view.setRunningDisplay(true);
}

bool TakeUniverse(CollectionRun& run, const Sourced<Universe>& universe) {
    // A list request the stop cut short is the stop, not an unreadable list.
    if (universe.status == SourceStatus::Stopped || (!universe.ok() && run.stopRequested())) {
        EndStoppedRun(run);
        return false;
    }
    if (!universe.ok()) {
        if (universe.status == SourceStatus::Fatal && !universe.message.empty()) run.view.showMessage(universe.message);
        ReportUniverseUnreadable(run);
        return false;
    }
    run.counts.invalidCodes = std::max(run.counts.invalidCodes, universe.value.skippedRecords);
    run.counts.skipped = run.counts.invalidCodes;
    if (universe.value.stocks.empty() || !(universe.value.total > 0)) {
        ReportEmptyUniverse(run);
        return false;
    }
    run.counts.skippedVisits += universe.value.skippedRecords;
    return true;
}

bool TakeStockStatus(CollectionRun& run, SourceStatus status, const std::string& message) {
    switch (status) {
        case SourceStatus::Ok:
            return true;
        case SourceStatus::NoData:
            ++run.counts.emptyVisits;
            return true;
        case SourceStatus::Failed:
        case SourceStatus::Unrecognised:
            ++run.counts.failedVisits;
            return true;
        case SourceStatus::Fatal:
            if (!message.empty()) run.view.showMessage(message);
            break;
        case SourceStatus::Stopped:
            break;
    }
    EndStoppedRun(run);
    return false;
}

ResultRow AppendRow(CollectionRun& run, std::string market, std::string code, std::string dataNumber, std::string text,
                    std::string number) {
    int& cut = run.counts.cutCells;
    ResultRow row{std::string(),
                  BoundCell(std::move(market), cut),
                  BoundCell(std::move(code), cut),
                  BoundCell(std::move(dataNumber), cut),
                  BoundCell(std::move(text), cut),
                  BoundCell(std::move(number), cut)};
    run.results.append(row[1], row[2], row[3], row[4], row[5]);
    return row;
}

void AdvanceProgress(CollectionRun& run, double denominator, const std::string& labelTotal,
                     std::span<const int> pausePoints) {
    // A total of 0 (or less) cannot size the bar; the stocks walked then count as all there is.
    const double ratio = denominator > 0 ? run.counts.visits / denominator * 100 : 100;
    const int percent = static_cast<int>(std::clamp(std::round(ratio), 0.0, 100.0));
    run.view.setProgressPosition(percent);
    const int shown = run.view.progressPosition();
    if (shown < 10) run.view.setProgressPosition(shown + 1);
    const int position = run.view.progressPosition();
    std::string count = "[" + std::to_string(run.counts.visits) + "/" + GbkToUtf8(labelTotal) + "]";
    if (run.counts.fromStore > 0) count += " 取自存储 " + std::to_string(run.counts.fromStore) + " 只";
    run.view.setCountLabel(count);
    run.view.setPercentLabel("已完成：" + std::to_string(position) + "%");
    if (std::find(pausePoints.begin(), pausePoints.end(), run.counts.visits) != pausePoints.end()) {
        // The pause spares the site: stocks answered by the store asked nothing of it.
        const int asked = run.counts.visits - run.counts.storeVisits;
        if (asked > run.counts.askedAtLastPause) run.pause(run.settings.pauseMilliseconds);
        run.counts.askedAtLastPause = asked;
        run.view.pump();
    }
    // The newest row, so the user sees the list grow.
    if (const int rows = run.results.rowCount(); rows > 0) run.view.ensureRowVisible(rows);
}

bool FinishRun(CollectionRun& run, double endTotal, const std::string& completionText) {
    run.view.refreshList();
    if (!SameCount(run.counts.visits + run.counts.skippedVisits, endTotal)) {
        ReportIncomplete(run, endTotal);
        return false;
    }
    // Pages that all failed or all held nothing (a site that changed) yield no data either.
    if (run.counts.visits > 0 && run.counts.failedVisits + run.counts.emptyVisits >= run.counts.visits) {
        ReportNothingCollected(run, "数据采集失败：没有任何股票取得数据。");
        return false;
    }
    run.view.pump();
    run.end = RunEnd::Completed;
    ShowIdleDisplay(run);
    std::string message = completionText;
    if (run.counts.failedVisits > 0)
        message += "（其中 " + std::to_string(run.counts.failedVisits) + " 只股票数据获取失败）";
    if (run.counts.fromStore > 0) {
        message += "（新取 " + std::to_string(run.counts.fetched + run.counts.failed) + " 只，取自存储 " +
                   std::to_string(run.counts.fromStore) + " 只）";
    }
    run.view.showMessage(message + RunNotes(run));
    return true;
}

bool PassTest(CollectionRun& run, double total, double runTotal) {
    if (SameCount(run.counts.visits + run.counts.skippedVisits, total)) return true;
    ReportIncomplete(run, runTotal);
    return false;
}

void ReportUniverseUnreadable(CollectionRun& run) {
    run.end = RunEnd::UniverseUnreadable;
    run.view.refreshList();
    ShowIdleDisplay(run);
    run.view.showMessage("无法获取股票列表，请检查网络或设置后重试！");
}

void ReportEmptyUniverse(CollectionRun& run) {
    run.view.refreshList();
    ReportNothingCollected(run, "股票列表为空，采集未进行。");
}

void FinishStoredRun(CollectionRun& run, bool completed, const std::string& message) {
    run.view.refreshList();
    if (!completed) return ReportNothingCollected(run, message);
    run.end = RunEnd::Completed;
    ShowIdleDisplay(run);
    run.view.showMessage(message + RunNotes(run));
    if (const int rows = run.results.rowCount(); rows > 0) run.view.ensureRowVisible(rows);
}

void ReportSiteChanged(CollectionRun& run, const std::string& message) {
    run.end = RunEnd::SiteChanged;
    run.view.refreshList();
    ShowIdleDisplay(run);
    run.view.showMessage(message);
}

void EndStoppedRun(CollectionRun& run) {
    run.end = RunEnd::Stopped;
    run.view.refreshList();
    ShowIdleDisplay(run);
}
