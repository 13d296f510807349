#include "collect/f10_collector.h"

#include <cmath>
#include <utility>

#include "collect/data_api_universe.h"
#include "collect/market_codes.h"
#include "collect/run_frame.h"
#include "web/gbk_codec.h"
#include "web/text_number.h"

F10Collector::F10Collector(std::string completionText) : m_completionText(std::move(completionText)) {}

void F10Collector::collect(CollectionRun& run) const {
    BeginRun(run, true, true);
    const std::string firstTotal = FetchUniverseTotal(run);
    if (firstTotal.empty()) return ReportUniverseUnreadable(run);
    const auto firstNames = FetchDataApiUniverse(run, firstTotal);
    if (!firstNames) return ReportUniverseUnreadable(run);
    if (!walkPass(run, *firstNames, 1, firstTotal)) return;
    run.view.refreshList();
    const double firstCount = TextToNumber(firstTotal);
    if (!PassTest(run, firstCount, 2 * firstCount)) return;
    if (!run.pump()) return EndStoppedRun(run);

    BeginRun(run, false, false);
    const std::string secondTotal = FetchUniverseTotal(run);
    if (secondTotal.empty()) return ReportUniverseUnreadable(run);
    const auto secondNames = FetchDataApiUniverse(run, secondTotal);
    if (!secondNames) return ReportUniverseUnreadable(run);
    if (!walkPass(run, *secondNames, 2, secondTotal)) return;
    FinishRun(run, 2 * TextToNumber(secondTotal), m_completionText);
}

bool F10Collector::walkPass(CollectionRun& run, const std::vector<std::string>& names, int pass,
                            const std::string& universeTotal) const {
    const double denominator = 2 * TextToNumber(universeTotal);
    const std::string labelTotal = std::to_string(std::llround(denominator));
    const JsonDocument& universe = run.shared.dataApiDocument;
    JsonDocument& document = run.shared.shareholderDocument;
    for (const std::string& name : names) {
        if (!run.pump()) {
            EndStoppedRun(run);
            return false;
        }
        ++run.processed;
        const std::string code = universe.GetText(DataApiRecordPath(name) + ".Code");
        const std::string prefix = ExchangePrefixOfCode(code, run.shared.exchangePrefix);
        const std::string market = MarketFlagOfCode(code);
        const FetchResult result = run.transport.get(ShareholderResearchUrl(run.settings, prefix, code));
        // The F10 research arrives in UTF-8; the document takes GBK text.
        const bool loaded = document.Load(Utf8ToGbk(result.body));
        if (result.failed || !loaded) ++run.failedStocks;
        for (F10Row& row : rowsOfStock(document, pass, run.store.rowCount() + 1)) {
            if (!run.pump()) {
                EndStoppedRun(run);
                return false;
            }
            run.store.append(market, code, std::move(row.dataNumber), std::move(row.text), std::move(row.number));
        }
        AdvanceProgress(run, denominator, labelTotal, {});
    }
    return true;
}

std::string ShareholderResearchUrl(const Settings& settings, const std::string& prefix, const std::string& code) {
    return SourceBase(settings.f10Host) +
           "/ShareholderResearch/ShareholderResearchAjax?code=" + EncodeUrlComponent(prefix + code);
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
