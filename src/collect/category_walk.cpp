#include "collect/category_walk.h"

#include <iterator>
#include <utility>
#include <vector>

#include "collect/run_frame.h"
#include "collect/stock_rows.h"
#include "collect/stored_source.h"
#include "record/cell_bound.h"
#include "web/gbk_codec.h"
#include "web/saturating_number.h"

namespace {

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

std::string RuleDataNumber(CollectionRun& run, const CategoryEntry& entry, int pass) {
    switch (entry.dataNumbers) {
        case DataNumberRule::Selector:
            return SelectorDataNumber(run.view.dataNumberItem());
        case DataNumberRule::PassNumber:
            // One file carries both kinds, told apart by the data number, whatever the selector holds.
            run.view.dataNumberItem();
            return std::to_string(pass == 1 ? entry.firstDataNumber : entry.lastDataNumber);
        case DataNumberRule::Rows:
            break;
    }
    return {};
}

// Walks one pass; false when the run ended during it.
bool WalkPass(CollectionRun& run, const CategoryEntry& entry, int pass, PassList& list) {
    const PassEntry& passEntry = entry.pass[static_cast<size_t>(pass - 1)];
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
            answer = AskValue(run.source, stock, passEntry.kind);
            fromStore = run.storedSource != nullptr && run.storedSource->lastAnswerFromStore();
        }
        if (!TakeStockStatus(run, answer.status, answer.message)) return false;
        if (fromStore) ++run.counts.storeVisits;
        run.tallyStock(stock.code, answer.status, fromStore);
        BoundValue(answer.value, run.counts.cutCells);

        std::vector<F10Row> rows = RowsOfValue(answer.value, pass, run.results.rowCount() + 1);
        const std::string ruleNumber = RuleDataNumber(run, entry, pass);
        std::vector<ResultRow> written;
        written.reserve(rows.size());
        for (F10Row& row : rows) {
            if (entry.yieldsPerRow && !run.pump()) {
                EndStoppedRun(run);
                return false;
            }
            std::string dataNumber = entry.dataNumbers == DataNumberRule::Rows ? std::move(row.dataNumber) : ruleNumber;
            written.push_back(AppendRow(run, stock.marketFlag, stock.code, std::move(dataNumber), std::move(row.text),
                                        std::move(row.number)));
        }
        if (run.recorder) {
            run.recorder->record(
                StockRecord{stock.code, pass, answer.status, answer.message, answer.value, fromStore, written},
                run.counts);
        }
        AdvanceProgress(run, denominator, labelTotal, entry.pausePoints);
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
    const std::string total = std::to_string(match.stocks.size() * static_cast<size_t>(entry.passes));
    int asked = 0;
    for (int pass = 1; pass <= entry.passes; ++pass) {
        const ValueKind kind = entry.pass[static_cast<size_t>(pass - 1)].kind;
        const std::string ruleNumber = RuleDataNumber(run, entry, pass);
        for (const UniverseStock& stock : match.stocks) {
            if (!run.pump()) {
                EndStoppedRun(run);
                return false;
            }
            Sourced<StockValue> answer = AskValue(run.source, stock, kind);
            if (answer.status == SourceStatus::Fatal || answer.status == SourceStatus::Stopped) {
                TakeStockStatus(run, answer.status, answer.message);
                return false;
            }
            const bool fromStore = run.storedSource->lastAnswerFromStore();
            run.tallyStock(stock.code, answer.status, fromStore);
            BoundValue(answer.value, run.counts.cutCells);
            std::vector<ResultRow> made;
            for (F10Row& row : RowsOfValue(answer.value, pass, 1)) {
                int cut = 0;  // the walk counts its own rows' cut cells
                std::string dataNumber =
                    entry.dataNumbers == DataNumberRule::Rows ? std::move(row.dataNumber) : ruleNumber;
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

void CollectCategory(CollectionRun& run, const CategoryEntry& entry) {
    BeginRun(run, true, true);
    if (entry.input == CategoryInput::History) {
        // Written by WriteRecentChanges over the durable store; a run without one has no history.
        FinishStoredRun(run, false, "近期变化只能从数据存储中的历史写出；本次采集没有使用数据存储。");
        return;
    }
    double endTotal = 0;
    for (int pass = 1; pass <= entry.passes; ++pass) {
        if (pass > 1) BeginRun(run, false, false);
        PassList list = FetchList(run, entry, entry.pass[static_cast<size_t>(pass - 1)]);
        if (!TakeUniverse(run, list.universe)) return;
        if (pass == 1 && !WalkWatchListFirst(run, entry, list.universe.value)) return;
        const double total = list.universe.value.total;
        endTotal = entry.passes * total;
        if (!WalkPass(run, entry, pass, list)) return;
        if (pass < entry.passes) {
            run.view.refreshList();
            if (!PassTest(run, total, endTotal)) return;
            if (entry.yieldsPerRow ? !run.pump() : run.stopRequested()) return EndStoppedRun(run);
        }
    }
    FinishRun(run, endTotal, entry.completionText);
}

std::string SelectorDataNumber(int item) {
    return item == 1 ? Gbk("空值") : std::to_string(item);
}
