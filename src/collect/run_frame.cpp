#include "collect/run_frame.h"

#include <algorithm>
#include <cmath>

#include "collect/collectors.h"
#include "web/gbk_codec.h"

namespace {

constexpr const char* kIdleCaption = "开 始";
constexpr const char* kRunningCaption = "运 行";

void ShowIdleDisplay(CollectionRun& run) {
    run.view.setStartCaption(kIdleCaption);
    run.view.setRunningDisplay(false);
}

std::string WholeNumberText(double value) {
    if (!std::isfinite(value)) return "0";
    return std::to_string(std::llround(value));
}

// The run ends short of its total: the rows stay for export, and the user learns how far it got.
void ReportIncomplete(CollectionRun& run, double expectedTotal) {
    run.end = RunEnd::Incomplete;
    ShowIdleDisplay(run);
    run.view.showMessage("数据采集未完成：已处理 " + std::to_string(run.processed) + " 只，共 " +
                         WholeNumberText(expectedTotal) + " 只。已采集的数据仍可导出。");
}

bool SameCount(int processed, double total) {
    return std::fabs(processed - total) <= 0.0000001;
}

}  // namespace

void DispatchCategory(CollectionRun& run) {
    switch (run.view.categoryItem()) {
        case 1:
            return CollectThsMainBusinessAndConcepts(run);
        case 2:
            return CollectThsMainBusiness(run);
        case 3:
            return CollectThsConcepts(run);
        case 4:
            return CollectMainForceCost(run);
        case 5:
            return CollectCirculatingShareholders(run);
        case 6:
            return CollectRestrictedUnlocks(run);
        case 7:
            return CollectInstitutionalHoldings(run);
        case 8:
            return CollectShareholderCount(run);
        default:
            return;
    }
}

void BeginRun(CollectionRun& run, bool clearStore, bool resetCounter) {
    if (resetCounter) {
        run.processed = 0;
        run.failedStocks = 0;
    }
    run.end = RunEnd::None;
    run.view.setStartCaption(kRunningCaption);
    if (clearStore) run.store.clear();
    run.view.setRunningDisplay(true);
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
    run.view.setCountLabel("[" + std::to_string(run.processed) + "/" + GbkToUtf8(labelTotal) + "]");
    run.view.setPercentLabel("已完成：" + std::to_string(position) + "%");
    if (std::find(pausePoints.begin(), pausePoints.end(), run.processed) != pausePoints.end()) {
        run.pause(run.settings.pauseMilliseconds);
        run.view.pump();
    }
    // The newest row, so the user sees the list grow.
    if (const int rows = run.store.rowCount(); rows > 0) run.view.ensureRowVisible(rows);
}

bool FinishRun(CollectionRun& run, double endTotal, const std::string& completionText) {
    run.view.refreshList();
    if (!SameCount(run.processed, endTotal)) {
        ReportIncomplete(run, endTotal);
        return false;
    }
    run.view.pump();
    run.end = RunEnd::Completed;
    ShowIdleDisplay(run);
    std::string message = completionText;
    if (run.failedStocks > 0) message += "（其中 " + std::to_string(run.failedStocks) + " 只股票数据获取失败）";
    run.view.showMessage(message);
    return true;
}

bool PassTest(CollectionRun& run, double total, double runTotal) {
    if (SameCount(run.processed, total)) return true;
    ReportIncomplete(run, runTotal);
    return false;
}

void ReportUniverseUnreadable(CollectionRun& run) {
    run.end = RunEnd::UniverseUnreadable;
    run.view.refreshList();
    ShowIdleDisplay(run);
    run.view.showMessage("无法获取股票列表，请检查网络或设置后重试！");
}

void EndStoppedRun(CollectionRun& run) {
    run.end = RunEnd::Stopped;
    run.view.refreshList();
    ShowIdleDisplay(run);
}

std::string FetchUniverseTotal(CollectionRun& run) {
    // The doubled slash, the empty parameter and the full-width comma are what the quote list
    // was always asked with; the address is GBK text like every other.
    const std::string url = SourceBase(run.settings.quoteListHost) +
                            "//EM_Finance2014NumericApplication/JS.aspx?type=CT&cmd=C._A&sty=FCOIATA&sortType=(Code)"
                            "&sortRule=1&page=1&pageSize=1&&js=var%20FypozwIg={rank:[(x)]" +
                            Gbk("，") + "total:(tot)}&token=" + run.settings.quoteListToken +
                            "&jsName=quote_123&_g=0.628606915911589&_=1517381191240";
    const FetchResult result = run.transport.get(url);
    if (result.failed) return {};
    RegexObject& regex = run.shared.regex1;
    regex.Search("total:(.*?)}", Utf8ToGbk(result.body));
    return regex.SubMatchText(1, 1);
}

std::optional<std::vector<QuoteListStock>> FetchQuoteListUniverse(CollectionRun& run, const std::string& totalText) {
    const std::string url = SourceBase(run.settings.quoteListHost) +
                            "//EM_Finance2014NumericApplication/JS.aspx?type=CT&cmd=C._A&sty=FCOIATA&sortType=(Code)"
                            "&sortRule=1&page=1&pageSize=" +
                            EncodeUrlComponent(totalText) + "&token=" + run.settings.quoteListToken;
    const FetchResult result = run.transport.get(url);
    if (result.failed) return std::nullopt;
    std::string pattern = "\"";
    for (int group = 1; group <= 26; ++group) pattern += group == 1 ? "(.*?)" : ",(.*?)";
    pattern += "\"";
    RegexObject& regex = run.shared.regex1;
    regex.Search(pattern, Utf8ToGbk(result.body));
    std::vector<QuoteListStock> stocks;
    const int count = regex.MatchCount();
    stocks.reserve(static_cast<size_t>(std::max(count, 0)));
    for (int match = 1; match <= count; ++match) {
        stocks.push_back({regex.SubMatchText(match, 1), regex.SubMatchText(match, 2)});
    }
    return stocks;
}

std::string EncodeUrlComponent(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                                byte == '~';
        if (unreserved) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0F];
        }
    }
    return encoded;
}
