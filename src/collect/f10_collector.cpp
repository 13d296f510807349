#include "collect/f10_collector.h"

#include <cmath>
#include <utility>

#include "collect/category_table.h"
#include "collect/run_frame.h"
#include "web/saturating_number.h"

F10Collector::F10Collector(int category) : m_category(category) {}

void F10Collector::collect(CollectionRun& run) const {
    BeginRun(run, true, true);
    const Sourced<Universe> first = run.source.universe(UniverseKind::DataApiList);
    if (!TakeUniverse(run, first)) return;
    if (!walkPass(run, first.value, 1)) return;
    run.view.refreshList();
    const double firstCount = first.value.total;
    if (!PassTest(run, firstCount, 2 * firstCount)) return;
    if (!run.pump()) return EndStoppedRun(run);

    BeginRun(run, false, false);
    const Sourced<Universe> second = run.source.universe(UniverseKind::DataApiList);
    if (!TakeUniverse(run, second)) return;
    if (!walkPass(run, second.value, 2)) return;
    FinishRun(run, 2 * second.value.total, FindCategory(m_category)->completionText);
}

bool F10Collector::walkPass(CollectionRun& run, const Universe& universe, int pass) const {
    const double denominator = 2 * universe.total;
    const std::string labelTotal = std::to_string(SaturatingRound(denominator));
    for (const UniverseStock& stock : universe.stocks) {
        if (!run.pump()) {
            EndStoppedRun(run);
            return false;
        }
        ++run.processed;
        Sourced<std::vector<F10Row>> rows = rowsOfStock(run.source, stock, pass, run.store.rowCount() + 1);
        if (!TakeStockStatus(run, rows.status, rows.message)) return false;
        for (F10Row& row : rows.value) {
            if (!run.pump()) {
                EndStoppedRun(run);
                return false;
            }
            AppendRow(run, stock.marketFlag, stock.code, std::move(row.dataNumber), std::move(row.text),
                      std::move(row.number));
        }
        AdvanceProgress(run, denominator, labelTotal, {});
    }
    return true;
}

std::vector<F10Row> RowPair(int nextRowIndex, int firstNumber, const std::array<std::string, 2>& texts) {
    std::vector<F10Row> rows;
    rows.reserve(2);
    for (int rowIndex = nextRowIndex; rowIndex < nextRowIndex + 2; ++rowIndex) {
        const int variant = rowIndex % 2 == 1 ? 0 : 1;
        rows.push_back({std::to_string(firstNumber + variant), texts[variant], "0.000"});
    }
    return rows;
}
