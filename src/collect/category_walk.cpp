#include "collect/category_walk.h"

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
