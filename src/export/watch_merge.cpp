#include "export/watch_merge.h"

#include <chrono>
#include <cstdio>
#include <unordered_set>
#include <utility>

#include "export/tdx_merge.h"
#include "store/status_report.h"
#include "web/printable_text.h"

std::string MergeWatchLines(const Settings& settings, const CategoryEntry& entry, int dataNumberItem,
                            std::vector<ResultRow> rows, StoreTime now) {
    std::unordered_set<std::string> stocks;
    for (const ResultRow& row : rows) stocks.insert(row[1] + row[2]);
    TdxMergeRequest request = MergeRequestFor(entry, dataNumberItem, settings, std::move(rows), now);
    request.onlyTheirStocks = true;
    const TdxMergeResult merged = MergeIntoExternUser(request);
    const auto local = std::chrono::floor<std::chrono::minutes>(now + LocalUtcOffset(now)) -
                       std::chrono::floor<std::chrono::days>(now + LocalUtcOffset(now));
    char clock[8];
    std::snprintf(clock, sizeof clock, "%02d:%02d", static_cast<int>(local.count() / 60),
                  static_cast<int>(local.count() % 60));
    return "类别 " + std::to_string(entry.number) + " 的自选股 " + std::to_string(stocks.size()) +
           " 只已先写入通达信（" + clock + "）：" + PrintableText(merged ? merged->message : merged.error().message);
}
