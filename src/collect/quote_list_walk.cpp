#include "collect/quote_list_walk.h"

#include <utility>

#include "collect/run_frame.h"
#include "web/gbk_codec.h"
#include "web/saturating_number.h"

std::optional<double> WalkQuoteListPass(CollectionRun& run, const QuoteListPass& pass) {
    const Sourced<Universe> universe = run.source.universe(UniverseKind::QuoteList);
    if (!TakeUniverse(run, universe)) return std::nullopt;
    const std::string& totalText = universe.value.totalText;
    const double total = universe.value.total;
    const double denominator = pass.totalFactor * total;
    const std::string labelTotal = pass.totalFactor == 1 ? totalText : std::to_string(SaturatingRound(denominator));
    for (const UniverseStock& stock : universe.value.stocks) {
        if (!run.pump()) {
            EndStoppedRun(run);
            return std::nullopt;
        }
        ++run.processed;
        Sourced<std::string> text = pass.fetchText(run, stock);
        if (!TakeStockStatus(run, text.status, text.message)) return std::nullopt;
        AppendRow(run, stock.marketFlag, stock.code, pass.dataNumberCell(run.view.dataNumberItem()),
                  std::move(text.value), "0.000");
        AdvanceProgress(run, denominator, labelTotal, pass.pausePoints);
    }
    return total;
}

std::string SelectorDataNumber(int item) {
    return item == 1 ? Gbk("空值") : std::to_string(item);
}

Sourced<std::string> MainBusinessText(CollectionRun& run, const UniverseStock& stock) {
    return run.source.mainBusiness(stock);
}

Sourced<std::string> ConceptText(CollectionRun& run, const UniverseStock& stock) {
    Sourced<std::vector<std::string>> names = run.source.concepts(stock);
    Sourced<std::string> text;
    text.status = names.status;
    text.message = std::move(names.message);
    for (const std::string& name : names.value) {
        text.value += name;
        text.value += ',';
    }
    return text;
}
