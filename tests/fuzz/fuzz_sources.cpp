// What today's sites send: the datacenter and push2 envelopes (UTF-8 JSON) and the THS
// company and concept pages (bytes in a declared charset, GBK when none). Byte 0 picks the
// reader; the rest is the body.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "sources/current/answer_cause.h"
#include "sources/current/reports.h"
#include "sources/current/ths_pages.h"

namespace {

using Json = nlohmann::ordered_json;

// Every row of an answer goes through every report's mapping: none may throw or crash.
void MapRows(const Json& envelope) {
    const auto result = envelope.find("result");
    if (result == envelope.end() || !result->is_object()) return;
    const auto data = result->find("data");
    if (data == result->end() || !data->is_array()) return;
    for (const Json& row : *data) {
        if (auto stock = StockListRowOf(row)) FUZZ_CHECK(stock->stock.code.size() == 6);
        const Holder holder = HolderOf(row);
        if (holder.change == HolderChangeKind::None) FUZZ_CHECK(holder.changeRatio.empty());
        UnlockOf(row);
        HoldingsOf(row);
        HolderCountOf(row);
        QuoteListStockOf(row);
    }
}

void ReadEnvelope(Site site, std::string_view body) {
    Answer answer;
    answer.status = 200;
    answer.body = std::string(body);
    const Verdict verdict = Classify(site, answer);
    FUZZ_CHECK(verdict.cause != Cause::Stopped);
    if (verdict.cause == Cause::Ok) MapRows(verdict.envelope);
}

void ReadThsPage(std::string_view bytes) {
    const std::string mainBusiness = ReadCompanyPage(bytes).mainBusiness;
    FUZZ_CHECK(mainBusiness.find_first_of("\r\n\t") == std::string::npos);
    const ConceptPage page = ReadConceptPage(bytes);
    for (const std::string& name : page.names) {
        FUZZ_CHECK(!name.empty());
        FUZZ_CHECK(name.find_first_of("\r\n\t") == std::string::npos);
    }
    Answer answer;
    answer.status = 200;
    answer.body = std::string(bytes);
    Classify(Site::Ths, answer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
        case 0:
            ReadEnvelope(Site::Datacenter, body);
            break;
        case 1:
            ReadEnvelope(Site::Push2, body);
            break;
        default:
            ReadThsPage(body);
            break;
    }
    return 0;
}
