// The legacy source's readers over whatever a server answers: the quote list, the data-API
// list, the THS company and concept pages and the F10 research. Every request gets the input
// as its body; byte 0 picks what is asked.
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "fuzz_check.h"
#include "sources/legacy/legacy_source.h"
#include "sources/market_codes.h"

namespace {

// Answers every request with the same bytes.
class FixedAnswer : public Transport {
public:
    explicit FixedAnswer(std::string body) : m_body(std::move(body)) {}
    FetchResult get(const std::string&) override { return {m_body, 200, std::nullopt}; }

private:
    std::string m_body;
};

void CheckUniverse(const Sourced<Universe>& universe) {
    if (!universe.ok()) return;
    FUZZ_CHECK(universe.value.skippedRecords >= 0);
    for (const UniverseStock& stock : universe.value.stocks) FUZZ_CHECK(IsStockCode(stock.code));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    Settings settings;
    settings.quoteListHost = settings.thsF10Host = settings.dataApiHost = settings.f10Host = "127.0.0.1:1";
    FixedAnswer transport(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    LegacySource source(settings, transport);
    const UniverseStock stock{"600000", "", "1"};
    switch (data[0] % 6) {
        case 0:
            CheckUniverse(source.universe(UniverseKind::QuoteList));
            break;
        case 1:
            CheckUniverse(source.universe(UniverseKind::DataApiList));
            break;
        case 2: {
            const Sourced<CostList> list = source.costList();
            if (list.ok()) FUZZ_CHECK(list.value.records.size() == list.value.universe.stocks.size());
            break;
        }
        case 3:
            source.ask(ValueKind::MainBusiness, stock);
            source.ask(ValueKind::Concepts, stock);
            break;
        case 4:
            FUZZ_CHECK(std::get<std::vector<Holder>>(source.ask(ValueKind::Holders, stock).value).size() <= 10);
            source.ask(ValueKind::NextUnlock, stock);
            break;
        default:
            source.ask(ValueKind::Holdings, stock);
            source.ask(ValueKind::HolderCount, stock);
            break;
    }
    return 0;
}
