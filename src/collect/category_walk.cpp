#include "collect/category_walk.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "collect/run_frame.h"
#include "collect/stock_rows.h"
#include "collect/stored_source.h"
#include "record/cell_bound.h"
#include "web/saturating_number.h"

namespace {

// A category stops as a changed site when this share of its answers (at least the floor) is
// unrecognised, or more than kNewlyEmptyShare of the stocks with data (at least the floor) now
// have none.
constexpr double kChangedSiteShare = 0.05;
constexpr int kChangedSiteFloor = 20;
constexpr double kNewlyEmptyShare = 0.2;

// The stock list of a pass, and with a list that answers every stock its values in list order.
struct PassList {
    Sourced<Universe> universe;
    std::vector<CostRecord> records;
};

PassList FetchList(CollectionRun& run, const CategoryEntry& entry, const PassEntry& pass) {
    PassList list;
    if (entry.input != CategoryInput::OneList) {
        list.universe = run.source.universe(pass.list);
        return list;
    }
    Sourced<CostList> costs = run.source.costList();
    list.universe.status = costs.status;
    list.universe.message = std::move(costs.message);
    list.universe.value = std::move(costs.value.universe);
    list.records = std::move(costs.value.records);
    return list;
}

// What a category's answers say of the site itself: many pages its readers do not recognise,
// or many stocks with data that all at once have none, mean the site changed, not the stocks.
struct SiteWatch {
    int limit = kChangedSiteFloor;  // unrecognised answers that stop the category
    int unrecognised = 0;
    int hadData = 0;                // stocks asked whose stored value has data
    int newlyEmpty = 0;             // of which the source now states "no data" (a report period not yet filed aside)
    std::vector<std::string> kept;  // stocks whose value stayed over a "no data" answer
    // The first unrecognised answer, else the first newly empty one: the example the message names.
    ValueKind kind = ValueKind::MainBusiness;
    std::string url;
    std::string answer;
    std::string message;  // of the unrecognised one: names the page, or the report and its field
    bool unrecognisedExample = false;

    void note(ValueKind of, const Sourced<StockValue>& said, bool unrecognisedAnswer) {
        if (unrecognisedExample || (!unrecognisedAnswer && !url.empty())) return;
        kind = of;
        url = said.url;
        answer = said.answer;
        message = unrecognisedAnswer ? said.message : std::string{};
        unrecognisedExample = unrecognisedAnswer;
    }
};

// One stock's ask. A request the stop cut short is the stop, not a failed stock: the legacy
// forms cannot tell an aborted request from one that failed, and the run must not count it.
Sourced<StockValue> Ask(CollectionRun& run, ValueKind kind, const UniverseStock& stock) {
    Sourced<StockValue> answer = run.source.ask(kind, stock);
    if (answer.status == SourceStatus::Failed && run.stopRequested()) answer.status = SourceStatus::Stopped;
    return answer;
}

// Weighs an answer against what the store holds for the stock: a "no data" answer over a value
// with data leaves the value in place (true) until it has come on NoDataReplaceEvenings evenings
// in a row; a failed or unrecognised one shows the stored value in the stock's rows. The store
// itself keeps the value in both cases.
bool WeighStored(CollectionRun& run, SiteWatch& watch, ValueKind kind, const UniverseStock& stock,
                 Sourced<StockValue>& answer) {
    const StoredData* held = run.storedSource->held(stock.code);
    if (held == nullptr) return false;
    ++watch.hadData;
    switch (answer.status) {
        case SourceStatus::NoData: {
            if (!answer.notInPeriod) {
                ++watch.newlyEmpty;
                watch.note(kind, answer, false);
                const int evenings = held->noDataEvenings + (held->noDataTonight ? 0 : 1);
                if (evenings >= run.settings.noDataReplaceEvenings) return false;
            }
            answer.value = held->value;
            watch.kept.push_back(stock.code);
            return true;
        }
        case SourceStatus::Failed:
        case SourceStatus::Unrecognised:
            answer.value = held->value;
            return false;
        case SourceStatus::Ok:
        case SourceStatus::Fatal:
        case SourceStatus::Stopped:
            break;
    }
    return false;
}

// The category stops without a word of it exported: the message names the page kind, one
// address and where the answer was kept.
void StopForChangedSite(CollectionRun& run, const CategoryEntry& entry, const SiteWatch& watch, bool unrecognised) {
    std::string message = std::string("网站的页面可能已改版：") + KindEntry(watch.kind).page;
    if (unrecognised) {
        message += "有 " + std::to_string(watch.unrecognised) + " 个回答的结构无法识别";
    } else {
        message += "有 " + std::to_string(watch.newlyEmpty) + " 只原有数据的股票（共 " + std::to_string(watch.hadData) +
                   " 只）这次没有数据";
    }
    if (!watch.message.empty()) {
        message += "，例如 " + watch.message;
    } else if (!watch.url.empty()) {
        message += "，例如 " + watch.url;
    }
    message += "。类别 " + std::to_string(entry.number) + " 已停止：原有数据全部保留，本次不导出、不写入通达信。";
    const std::string kept = run.keepAnswer && !watch.answer.empty() ? run.keepAnswer(watch.url, watch.answer) : "";
    if (!kept.empty()) message += "该回答已保存到 " + kept + "，可附在问题报告中。";
    ReportSiteChanged(run, message);
}

// "N 只股票这次没有数据，保留原有数据", with the first few codes.
std::string KeptNote(const SiteWatch& watch) {
    if (watch.kept.empty()) return {};
    constexpr size_t kNamed = 5;
    std::string codes;
    for (size_t i = 0; i < watch.kept.size() && i < kNamed; ++i) codes += (i == 0 ? "" : "、") + watch.kept[i];
    if (watch.kept.size() > kNamed) codes += " 等";
    return "（" + std::to_string(watch.kept.size()) + " 只股票这次没有数据，保留原有数据：" + codes + "）";
}

// The rule's data number for the rows of `pass`: the selector is read afresh at each stock
// wherever the rule could take it, as the window's own walk reads it.
std::optional<std::string> RuleDataNumber(CollectionRun& run, const CategoryEntry& entry, int pass) {
    if (entry.dataNumbers == DataNumberRule::Rows) return std::nullopt;
    return PassDataNumber(entry, pass, run.view.dataNumberItem());
}

// Walks one pass; false when the run ended during it.
bool WalkPass(CollectionRun& run, const CategoryEntry& entry, int pass, PassList& list, SiteWatch& watch) {
    const PassEntry& passEntry = entry.pass[static_cast<size_t>(pass - 1)];
    const int firstDataNumber = DataNumberRange(entry, run.settings).first;
    const Universe& universe = list.universe.value;
    const double denominator = entry.passes * universe.total;
    const std::string labelTotal =
        entry.passes == 1 ? universe.totalText : std::to_string(SaturatingRound(denominator));
    for (size_t i = 0; i < universe.stocks.size(); ++i) {
        const UniverseStock& stock = universe.stocks[i];
        if (!run.pump()) {
            EndStoppedRun(run);
            return false;
        }
        ++run.counts.visits;
        Sourced<StockValue> answer;
        bool fromStore = false;
        if (entry.input == CategoryInput::OneList) {
            answer.status = SourceStatus::Ok;
            answer.value = i < list.records.size() ? list.records[i] : CostRecord{};
        } else {
            answer = Ask(run, passEntry.kind, stock);
            fromStore = run.storedSource != nullptr && run.storedSource->lastAnswerFromStore();
        }
        const bool kept =
            !fromStore && run.storedSource != nullptr && WeighStored(run, watch, passEntry.kind, stock, answer);
        if (answer.status == SourceStatus::Unrecognised) {
            ++watch.unrecognised;
            watch.note(passEntry.kind, answer, true);
        }
        if (!TakeStockStatus(run, kept ? SourceStatus::Ok : answer.status, answer.message)) return false;
        if (fromStore) ++run.counts.storeVisits;
        run.tallyStock(stock.code, answer.status, fromStore);
        BoundValue(answer.value, run.counts.cutCells);

        std::vector<CategoryRow> rows = RowsOfValue(answer.value, pass, run.results.rowCount() + 1, firstDataNumber);
        const std::optional<std::string> ruleNumber = RuleDataNumber(run, entry, pass);
        std::vector<ResultRow> written;
        written.reserve(rows.size());
        for (CategoryRow& row : rows) {
            if (entry.yieldsPerRow && !run.pump()) {
                EndStoppedRun(run);
                return false;
            }
            std::string dataNumber = ruleNumber ? *ruleNumber : std::move(row.dataNumber);
            written.push_back(AppendRow(run, stock.marketFlag, stock.code, std::move(dataNumber), std::move(row.text),
                                        std::move(row.number)));
        }
        if (run.recorder) {
            run.recorder->record(
                StockRecord{stock.code, pass, answer.status, answer.message, answer.value, fromStore, written, kept},
                run.counts);
        }
        AdvanceProgress(run, denominator, labelTotal, entry.pausePoints);
        if (watch.unrecognised >= watch.limit) {
            StopForChangedSite(run, entry, watch, true);
            return false;
        }
    }
    return true;
}

// The trader's own stocks before the rest, every pass of the category for each of them, so
// their lines can reach TDX long before the walk over the whole market ends. None of it is a
// visit of the walk, which then takes the same answers again without a request.
bool WalkWatchListFirst(CollectionRun& run, const CategoryEntry& entry, const Universe& universe) {
    if (run.watch == nullptr || run.storedSource == nullptr || !AsksWatchListFirst(entry)) return true;
    const WatchMatch match = MatchWatchList(universe, run.watch->stocks);
    if (!match.missing.empty() && !run.watch->missingNamed) {
        run.watch->missingNamed = true;
        run.view.showMessage(MissingWatchStocksMessage(match.missing));
    }
    if (match.stocks.empty()) return true;
    std::vector<ResultRow> rows;
    const int firstDataNumber = DataNumberRange(entry, run.settings).first;
    const std::string total = std::to_string(match.stocks.size() * static_cast<size_t>(entry.passes));
    int asked = 0;
    for (int pass = 1; pass <= entry.passes; ++pass) {
        const ValueKind kind = entry.pass[static_cast<size_t>(pass - 1)].kind;
        const std::optional<std::string> ruleNumber = RuleDataNumber(run, entry, pass);
        for (const UniverseStock& stock : match.stocks) {
            if (!run.pump()) {
                EndStoppedRun(run);
                return false;
            }
            Sourced<StockValue> answer = Ask(run, kind, stock);
            if (answer.status == SourceStatus::Fatal || answer.status == SourceStatus::Stopped) {
                TakeStockStatus(run, answer.status, answer.message);
                return false;
            }
            const bool fromStore = run.storedSource->lastAnswerFromStore();
            run.tallyStock(stock.code, answer.status, fromStore);
            BoundValue(answer.value, run.counts.cutCells);
            std::vector<ResultRow> made;
            for (CategoryRow& row : RowsOfValue(answer.value, pass, 1, firstDataNumber)) {
                int cut = 0;  // the walk counts its own rows' cut cells
                std::string dataNumber = ruleNumber ? *ruleNumber : std::move(row.dataNumber);
                made.push_back({std::string(), stock.marketFlag, stock.code, std::move(dataNumber),
                                BoundCell(std::move(row.text), cut), BoundCell(std::move(row.number), cut)});
            }
            if (run.recorder) {
                run.recorder->record(
                    StockRecord{stock.code, pass, answer.status, answer.message, answer.value, fromStore, made},
                    run.counts);
            }
            rows.insert(rows.end(), std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
            run.view.setCountLabel("[" + std::to_string(++asked) + "/" + total + "] 先取自选股");
        }
    }
    if (run.watch->done) run.watch->done(entry, std::move(rows));
    return true;
}

}  // namespace

void DispatchCategory(CollectionRun& run) {
    if (const CategoryEntry* category = FindCategory(run.view.categoryItem())) CollectCategory(run, *category);
}

void CollectCategory(CollectionRun& run, const CategoryEntry& entry) {
    BeginRun(run, true, true);
    if (entry.input == CategoryInput::History) {
        // Written by WriteRecentChanges over the durable store; a run without one has no history.
        FinishStoredRun(run, false, "近期变化只能从数据存储中的历史写出；本次采集没有使用数据存储。");
        return;
    }
    double endTotal = 0;
    SiteWatch watch;
    const auto finish = [&run](bool completed) {
        if (run.recorder) run.recorder->finish(completed);
    };
    for (int pass = 1; pass <= entry.passes; ++pass) {
        if (pass > 1) BeginRun(run, false, false);
        PassList list = FetchList(run, entry, entry.pass[static_cast<size_t>(pass - 1)]);
        if (!TakeUniverse(run, list.universe)) return finish(false);
        if (pass == 1 && !WalkWatchListFirst(run, entry, list.universe.value)) return finish(false);
        const double total = list.universe.value.total;
        endTotal = entry.passes * total;
        watch.limit =
            std::max(kChangedSiteFloor, static_cast<int>(std::ceil(kChangedSiteShare * std::min(endTotal, 1e9))));
        if (!WalkPass(run, entry, pass, list, watch)) return finish(false);
        if (pass < entry.passes) {
            run.view.refreshList();
            if (!PassTest(run, total, endTotal)) return finish(false);
            if (entry.yieldsPerRow ? !run.pump() : run.stopRequested()) {
                EndStoppedRun(run);
                return finish(false);
            }
        }
    }
    if (watch.newlyEmpty >= kChangedSiteFloor && watch.newlyEmpty > kNewlyEmptyShare * watch.hadData) {
        StopForChangedSite(run, entry, watch, false);
        return finish(false);
    }
    finish(FinishRun(run, endTotal, entry.completionText + KeptNote(watch)));
}
