#include "collect/quote_list_walk.h"

#include <cmath>

#include "collect/run_frame.h"
#include "web/gbk_codec.h"
#include "web/text_number.h"

std::optional<double> WalkQuoteListPass(CollectionRun& run, const QuoteListPass& pass) {
    const std::string totalText = FetchUniverseTotal(run);
    if (totalText.empty()) {
        ReportUniverseUnreadable(run);
        return std::nullopt;
    }
    const auto stocks = FetchQuoteListUniverse(run, totalText);
    if (!stocks) {
        ReportUniverseUnreadable(run);
        return std::nullopt;
    }
    const double total = TextToNumber(totalText);
    const double denominator = pass.totalFactor * total;
    const std::string labelTotal =
        pass.totalFactor == 1 ? totalText : std::to_string(std::llround(std::isfinite(denominator) ? denominator : 0));
    for (const QuoteListStock& stock : *stocks) {
        if (!run.pump()) {
            EndStoppedRun(run);
            return std::nullopt;
        }
        ++run.processed;
        bool failed = false;
        std::string text = pass.fetchText(run, stock.code, &failed);
        if (failed) ++run.failedStocks;
        run.store.append(stock.marketDigit == "2" ? "0" : stock.marketDigit, stock.code,
                         pass.dataNumberCell(run.view.dataNumberItem()), std::move(text), "0.000");
        AdvanceProgress(run, denominator, labelTotal, pass.pausePoints);
    }
    return total;
}

std::string SelectorDataNumber(int item) {
    return item == 1 ? Gbk("空值") : std::to_string(item);
}
