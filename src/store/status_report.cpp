#include "store/status_report.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "store/durable_store.h"

namespace {

constexpr size_t kFailuresShown = 50;

// Terminal columns of a UTF-8 text: CJK characters take two.
size_t DisplayWidth(const std::string& text) {
    size_t width = 0;
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        width += length >= 3 ? 2 : 1;
        i += length;
    }
    return width;
}

std::string Padded(const std::string& text, size_t width) {
    const size_t used = DisplayWidth(text);
    return text + std::string(used < width ? width - used : 0, ' ');
}

std::string LocalText(StoreTime at, std::chrono::seconds utcOffset) {
    const auto local = std::chrono::floor<std::chrono::minutes>(at + utcOffset);
    const auto day = std::chrono::floor<std::chrono::days>(local);
    const std::chrono::year_month_day date(day);
    const std::chrono::hh_mm_ss<std::chrono::minutes> time(local - day);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()));
    return text;
}

std::string DurationText(const RunRecord& run) {
    if (!run.endedAt) return "—";
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(*run.endedAt - run.startedAt).count();
    if (minutes < 1) return "不到1分";
    if (minutes < 60) return std::to_string(minutes) + "分";
    return std::to_string(minutes / 60) + "小时" + std::to_string(minutes % 60) + "分";
}

}  // namespace

std::string RunOutcomeText(RunOutcome outcome) {
    switch (outcome) {
        case RunOutcome::Running:
            return "进行中";
        case RunOutcome::Completed:
            return "完成";
        case RunOutcome::Incomplete:
            return "未完成";
        case RunOutcome::Stopped:
            return "已停止";
        case RunOutcome::Failed:
            return "失败";
        case RunOutcome::Interrupted:
            return "中断";
    }
    return {};
}

std::string FormatStatus(const std::vector<RunRecord>& runsNewestFirst,
                         const std::vector<FailureRecord>& newestFailures, std::chrono::seconds utcOffset) {
    if (runsNewestFirst.empty()) return "数据存储中还没有采集记录。\n";
    const std::vector<std::string> head = {"类别", "开始", "用时", "结果", "新取", "取自存储", "失败"};
    std::vector<std::vector<std::string>> table = {head};
    for (const RunRecord& run : runsNewestFirst) {
        table.push_back({std::to_string(run.category), LocalText(run.startedAt, utcOffset), DurationText(run),
                         RunOutcomeText(run.outcome), std::to_string(run.counts.fetched),
                         std::to_string(run.counts.fromStore), std::to_string(run.counts.failed)});
    }
    std::vector<size_t> widths(head.size(), 0);
    for (const auto& line : table) {
        for (size_t c = 0; c < line.size(); ++c) widths[c] = std::max(widths[c], DisplayWidth(line[c]));
    }
    std::string report;
    for (const auto& line : table) {
        std::string text;
        for (size_t c = 0; c < line.size(); ++c) text += (c ? "  " : "") + Padded(line[c], widths[c]);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        report += text + "\n";
    }
    const RunRecord& newest = runsNewestFirst.front();
    const std::string which =
        "最近一次采集（类别 " + std::to_string(newest.category) + "，" + LocalText(newest.startedAt, utcOffset) + "）";
    if (newestFailures.empty()) return report + "\n" + which + "没有失败的股票。\n";
    report += "\n" + which + "失败的股票（" + std::to_string(newestFailures.size()) + " 只）：\n";
    for (size_t i = 0; i < newestFailures.size() && i < kFailuresShown; ++i) {
        report += "  " + newestFailures[i].code + "  " + newestFailures[i].cause + "\n";
    }
    if (newestFailures.size() > kFailuresShown) {
        report += "  ……另有 " + std::to_string(newestFailures.size() - kFailuresShown) + " 只\n";
    }
    return report;
}

std::chrono::seconds LocalUtcOffset(StoreTime at) {
    const std::time_t t = std::chrono::system_clock::to_time_t(at);
    const std::tm local = *std::localtime(&t);
    // The local calendar time read as if it were UTC, less the instant itself.
    const std::chrono::sys_days day = std::chrono::year(local.tm_year + 1900) /
                                      std::chrono::month(static_cast<unsigned>(local.tm_mon + 1)) /
                                      std::chrono::day(static_cast<unsigned>(local.tm_mday));
    const auto asUtc = day + std::chrono::hours(local.tm_hour) + std::chrono::minutes(local.tm_min) +
                       std::chrono::seconds(local.tm_sec);
    return std::chrono::duration_cast<std::chrono::seconds>(asUtc - std::chrono::floor<std::chrono::seconds>(at));
}

std::string StoreStatus(DurableStore& store, int runCount) {
    const std::vector<RunRecord> runs = store.lastRuns(runCount);
    const std::vector<FailureRecord> failures =
        runs.empty() ? std::vector<FailureRecord>{} : store.failures(runs[0].id);
    const StoreTime now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    return FormatStatus(runs, failures, LocalUtcOffset(now));
}
