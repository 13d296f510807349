#include "collect/recent_changes_run.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <utility>

#include "collect/run_frame.h"
#include "sources/beijing_today.h"
#include "sources/market_codes.h"
#include "store/durable_store.h"
#include "web/gbk_codec.h"
#include "web/printable_text.h"

namespace {

bool SameMark(const ValueMark& a, const ValueMark& b) {
    return a.source == b.source && a.readerVersion == b.readerVersion;
}

// A kind's stored history as the change finder reads it. A "no data" answer is passed over,
// except where it is the answer itself: the unlock's "none announced", and the concept page's
// 「暂无概念题材数据」, after which every concept listed is new. (An unrecognised page is never
// stored.)
template <class T>
History<T> HistoryOf(std::vector<HistoryRecord>& records, bool noDataIsValue) {
    History<T> history;
    const ValueMark* before = nullptr;
    for (HistoryRecord& record : records) {
        if (record.status != SourceStatus::Ok && !(noDataIsValue && record.status == SourceStatus::NoData)) continue;
        T* value = std::get_if<T>(&record.value);
        if (!value) continue;
        HistoryEntry<T> entry;
        entry.firstSeen = DayText(std::chrono::sys_days{std::chrono::days{record.firstDay}});
        entry.lastSeen = DayText(std::chrono::sys_days{std::chrono::days{record.lastDay}});
        entry.sourceChanged = before != nullptr && !SameMark(*before, record.mark);
        entry.value = std::move(*value);
        history.push_back(std::move(entry));
        before = &record.mark;
    }
    return history;
}

std::vector<HistoryRecord>& Records(StockValueHistory& stock, ValueKind kind) {
    return stock.kinds[static_cast<size_t>(kind)];
}

}  // namespace

StockHistory ReadStockHistory(StockValueHistory& stored) {
    StockHistory history;
    history.stock.code = stored.code;
    history.stock.name = stored.name;
    history.stock.marketFlag = stored.market.empty() ? MarketFlagOfCode(stored.code) : stored.market;
    // A concept page that states none is an answer: concepts listed after it are new.
    history.concepts = HistoryOf<std::vector<std::string>>(Records(stored, ValueKind::Concepts), true);
    history.mainBusiness = HistoryOf<std::string>(Records(stored, ValueKind::MainBusiness), false);
    history.holders = HistoryOf<std::vector<Holder>>(Records(stored, ValueKind::Holders), false);
    history.holderCount = HistoryOf<HolderCount>(Records(stored, ValueKind::HolderCount), false);
    history.unlock = HistoryOf<std::optional<Unlock>>(Records(stored, ValueKind::NextUnlock), true);
    return history;
}

std::string NothingToCompareText() {
    return "数据库中还没有任何股票数据，无从比较近期变化；请先采集其他类别。";
}

std::string NoChangesText(const StoredChanges& found, int days, const std::string& code, size_t lineCount) {
    if (!found.holdsValues) return NothingToCompareText();
    if (lineCount > 0) return {};
    return "近期没有变化：最近 " + std::to_string(days) + " 天内，可比较的 " +
           std::to_string(found.changes.comparedStocks) + " 只股票" +
           (code.empty() ? "都" : "中 " + PrintableText(code) + " ") + "没有新的变化。";
}

namespace {

ValueKind KindOfChange(ChangeKind kind) {
    switch (kind) {
        case ChangeKind::AddedConcepts:
        case ChangeKind::RemovedConcepts:
            return ValueKind::Concepts;
        case ChangeKind::MainBusiness:
            return ValueKind::MainBusiness;
        case ChangeKind::NewHolders:
            return ValueKind::Holders;
        case ChangeKind::HolderCount:
            return ValueKind::HolderCount;
        case ChangeKind::UpcomingUnlock:
            return ValueKind::NextUnlock;
    }
    return ValueKind::Concepts;
}

template <class T>
void AddLines(std::vector<KindHistoryLine>& lines, const History<T>& history,
              const std::function<void(const T&, KindHistoryLine&)>& describe) {
    for (const HistoryEntry<T>& entry : history) {
        KindHistoryLine line;
        line.firstSeen = entry.firstSeen;
        line.lastSeen = entry.lastSeen;
        line.sourceChanged = entry.sourceChanged;
        describe(entry.value, line);
        line.text = PrintableText(line.text);
        lines.push_back(std::move(line));
    }
}

std::string Joined(const std::vector<std::string>& gbk, const char* separator) {
    std::string text;
    for (const std::string& part : gbk) text += (text.empty() ? "" : separator) + GbkToUtf8(part);
    return text;
}

}  // namespace

std::vector<KindHistoryLine> StockKindHistory(DurableStore& store, const std::string& code, ChangeKind kind) {
    std::vector<KindHistoryLine> lines;
    const ValueKind valueKind = KindOfChange(kind);
    store.visitHistories({valueKind}, [&](StockValueHistory& stored) {
        if (stored.code != code) return;
        std::vector<HistoryRecord>& records = Records(stored, valueKind);
        switch (valueKind) {
            case ValueKind::Concepts:
                AddLines<std::vector<std::string>>(
                    lines, HistoryOf<std::vector<std::string>>(records, false),
                    [](const std::vector<std::string>& v, KindHistoryLine& l) { l.text = Joined(v, "，"); });
                break;
            case ValueKind::MainBusiness:
                AddLines<std::string>(lines, HistoryOf<std::string>(records, false),
                                      [](const std::string& v, KindHistoryLine& l) { l.text = GbkToUtf8(v); });
                break;
            case ValueKind::Holders:
                AddLines<std::vector<Holder>>(lines, HistoryOf<std::vector<Holder>>(records, false),
                                              [](const std::vector<Holder>& v, KindHistoryLine& l) {
                                                  std::vector<std::string> names;
                                                  for (const Holder& h : v) names.push_back(h.name);
                                                  l.text = Joined(names, "，");
                                                  if (!v.empty()) l.periodEnd = v.front().periodEnd;
                                              });
                break;
            case ValueKind::HolderCount:
                AddLines<HolderCount>(lines, HistoryOf<HolderCount>(records, false),
                                      [](const HolderCount& v, KindHistoryLine& l) {
                                          l.text = GbkToUtf8(v.holders) + " 户";
                                          if (!v.periodEnd.empty()) l.text += "（" + v.periodEnd + "）";
                                          l.periodEnd = v.periodEnd;
                                          l.holderCount = v.holderNumber;
                                      });
                break;
            case ValueKind::NextUnlock:
                AddLines<std::optional<Unlock>>(lines, HistoryOf<std::optional<Unlock>>(records, true),
                                                [](const std::optional<Unlock>& v, KindHistoryLine& l) {
                                                    l.text = v ? GbkToUtf8(v->date + " " + v->quantity + " " + v->ratio)
                                                               : "没有公布的解禁";
                                                });
                break;
            default:
                break;
        }
    });
    return lines;
}

StoredChanges ChangesFromStore(DurableStore& store, const ChangeOptions& options) {
    StoredChanges found;
    found.holdsValues = store.holdsValues();
    if (!found.holdsValues) return found;
    const std::vector<ValueKind> kinds = {ValueKind::MainBusiness, ValueKind::Concepts, ValueKind::Holders,
                                          ValueKind::NextUnlock, ValueKind::HolderCount};
    std::vector<StockHistory> one(1);
    store.visitHistories(kinds, [&](StockValueHistory& stored) {
        one.front() = ReadStockHistory(stored);
        RecentChanges stock = FindRecentChanges(one, options);
        found.changes.comparedStocks += stock.comparedStocks;
        for (StockChanges& changes : stock.stocks) found.changes.stocks.push_back(std::move(changes));
    });
    return found;
}

void WriteRecentChanges(CollectionRun& run, DurableStore& store, const CategoryEntry& entry, const std::string& today) {
    BeginRun(run, true, true);
    const StoredChanges found = ChangesFromStore(store, ChangeOptions{today, run.settings.changeDays});
    if (!found.holdsValues) {
        FinishStoredRun(run, false, NothingToCompareText());
        return;
    }
    for (ResultList::Row& row : RecentChangeRows(found.changes, DataNumberRange(entry, run.settings).first)) {
        AppendRow(run, std::move(row[1]), std::move(row[2]), std::move(row[3]), std::move(row[4]), std::move(row[5]));
    }
    run.counts.fromStore = found.changes.comparedStocks;
    const std::string days = std::to_string(run.settings.changeDays);
    const std::string compared = std::to_string(found.changes.comparedStocks);
    if (found.changes.stocks.empty()) {
        FinishStoredRun(run, true,
                        "近期没有变化：最近 " + days + " 天内，可比较的 " + compared + " 只股票都没有新的变化。");
        return;
    }
    FinishStoredRun(run, true,
                    std::string(entry.completionText) + "（最近 " + days + " 天，" +
                        std::to_string(found.changes.stocks.size()) + " 只股票有变化，可比较 " + compared + " 只）");
}
