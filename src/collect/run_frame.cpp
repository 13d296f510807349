#include "collect/run_frame.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "collect/category_table.h"
#include "collect/cell_bound.h"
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
    if (run.invalidCodes > 0) notes += "（另有 " + std::to_string(run.invalidCodes) + " 条代码无效的记录被跳过）";
    if (run.cutCells > 0) {
        notes += "（有 " + std::to_string(run.cutCells) + " 个单元格超过 " + std::to_string(kMaxCellBytes) +
                 " 字节，已截断）";
    }
    return notes;
}

// The run ends short of its total: the rows stay for export, and the user learns how far it got.
void ReportIncomplete(CollectionRun& run, double expectedTotal) {
    run.end = RunEnd::Incomplete;
    ShowIdleDisplay(run);
    run.view.showMessage("数据采集未完成：已处理 " + std::to_string(run.processed) + " 只，共 " +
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

void DispatchCategory(CollectionRun& run) {
    if (const CategoryEntry* category = FindCategory(run.view.categoryItem())) category->collect(run);
}

void BeginRun(CollectionRun& run, bool clearStore, bool resetCounter) {
    if (resetCounter) {
        run.processed = 0;
        run.failedStocks = 0;
        run.emptyStocks = 0;
        run.skippedVisits = 0;
        run.invalidCodes = 0;
        run.cutCells = 0;
        run.fromStore = 0;
        run.askedAtLastPause = 0;
    }
    run.end = RunEnd::None;
    run.view.setStartCaption(kRunningCaption);
    if (clearStore) run.store.clear();
    run.view.setRunningDisplay(true);
}

bool TakeUniverse(CollectionRun& run, const Sourced<Universe>& universe) {
    if (universe.status == SourceStatus::Stopped) {
        EndStoppedRun(run);
        return false;
    }
    if (!universe.ok()) {
        if (universe.status == SourceStatus::Fatal && !universe.message.empty()) run.view.showMessage(universe.message);
        ReportUniverseUnreadable(run);
        return false;
    }
    run.invalidCodes = std::max(run.invalidCodes, universe.value.skippedRecords);
    if (universe.value.stocks.empty() || !(universe.value.total > 0)) {
        ReportEmptyUniverse(run);
        return false;
    }
    run.skippedVisits += universe.value.skippedRecords;
    return true;
}

bool TakeStockStatus(CollectionRun& run, SourceStatus status, const std::string& message) {
    switch (status) {
        case SourceStatus::Ok:
            return true;
        case SourceStatus::NoData:
            ++run.emptyStocks;
            return true;
        case SourceStatus::Failed:
            ++run.failedStocks;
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

void AppendRow(CollectionRun& run, std::string market, std::string code, std::string dataNumber, std::string text,
               std::string number) {
    int& cut = run.cutCells;
    run.store.append(BoundCell(std::move(market), cut), BoundCell(std::move(code), cut),
                     BoundCell(std::move(dataNumber), cut), BoundCell(std::move(text), cut),
                     BoundCell(std::move(number), cut));
}

void AdvanceProgress(CollectionRun& run, double denominator, const std::string& labelTotal,
                     std::span<const int> pausePoints) {
    // A total of 0 (or less) cannot size the bar; the stocks walked then count as all there is.
    const double ratio = denominator > 0 ? run.processed / denominator * 100 : 100;
    const int percent = static_cast<int>(std::clamp(std::round(ratio), 0.0, 100.0));
    run.view.setProgressPosition(percent);
    const int shown = run.view.progressPosition();
    if (shown < 10) run.view.setProgressPosition(shown + 1);
    const int position = run.view.progressPosition();
    std::string count = "[" + std::to_string(run.processed) + "/" + GbkToUtf8(labelTotal) + "]";
    if (run.fromStore > 0) count += " 取自存储 " + std::to_string(run.fromStore) + " 只";
    run.view.setCountLabel(count);
    run.view.setPercentLabel("已完成：" + std::to_string(position) + "%");
    if (std::find(pausePoints.begin(), pausePoints.end(), run.processed) != pausePoints.end()) {
        // The pause spares the site: stocks answered by the store asked nothing of it.
        const int asked = run.processed - run.fromStore;
        if (asked > run.askedAtLastPause) run.pause(run.settings.pauseMilliseconds);
        run.askedAtLastPause = asked;
        run.view.pump();
    }
    // The newest row, so the user sees the list grow.
    if (const int rows = run.store.rowCount(); rows > 0) run.view.ensureRowVisible(rows);
}

bool FinishRun(CollectionRun& run, double endTotal, const std::string& completionText) {
    run.view.refreshList();
    if (!SameCount(run.processed + run.skippedVisits, endTotal)) {
        ReportIncomplete(run, endTotal);
        return false;
    }
    // Pages that all failed or all held nothing (a site that changed) yield no data either.
    if (run.processed > 0 && run.failedStocks + run.emptyStocks >= run.processed) {
        ReportNothingCollected(run, "数据采集失败：没有任何股票取得数据。");
        return false;
    }
    run.view.pump();
    run.end = RunEnd::Completed;
    ShowIdleDisplay(run);
    std::string message = completionText;
    if (run.failedStocks > 0) message += "（其中 " + std::to_string(run.failedStocks) + " 只股票数据获取失败）";
    if (run.fromStore > 0) {
        message += "（新取 " + std::to_string(run.processed - run.fromStore) + " 只，取自存储 " +
                   std::to_string(run.fromStore) + " 只）";
    }
    run.view.showMessage(message + RunNotes(run));
    return true;
}

bool PassTest(CollectionRun& run, double total, double runTotal) {
    if (SameCount(run.processed + run.skippedVisits, total)) return true;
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

void EndStoppedRun(CollectionRun& run) {
    run.end = RunEnd::Stopped;
    run.view.refreshList();
    ShowIdleDisplay(run);
}
