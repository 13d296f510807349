#include "sources/legacy/legacy_source.h"

#include <utility>

#include "sources/legacy/document_reader.h"
#include "sources/legacy/requests.h"
#include "sources/market_codes.h"
#include "web/gbk_codec.h"
#include "web/text_number.h"

namespace {

// A quote-list record carries 26 comma-separated fields.
constexpr int kQuoteListFields = 26;

std::vector<std::string> SplitFields(const std::string& record) {
    std::vector<std::string> fields;
    size_t start = 0;
    while (true) {
        const size_t comma = record.find(',', start);
        fields.push_back(record.substr(start, comma - start));
        if (comma == std::string::npos) return fields;
        start = comma + 1;
    }
}

// Keeps a stock whose code is six ASCII digits; counts the others.
void AddStock(Universe& universe, UniverseStock stock) {
    if (!IsStockCode(stock.code)) {
        ++universe.skippedRecords;
        return;
    }
    universe.stocks.push_back(std::move(stock));
}

// A page that came: its value, a page of the known shape with nothing for the stock (`stated`),
// or a page the patterns cannot read, which fails the stock and is kept for the run to weigh.
SourceStatus PageStatus(const FetchResult& result, bool empty, bool stated) {
    if (result.failed()) return SourceStatus::Failed;
    if (!empty) return SourceStatus::Ok;
    return stated ? SourceStatus::NoData : SourceStatus::Unrecognised;
}

// An unrecognised answer fails the stock; it and a "no data" one are kept, for the run to weigh
// and to show in a bug report.
template <class T>
void MarkUnrecognised(Sourced<T>& answer, const std::string& url, const std::string& site, std::string body) {
    if (answer.status != SourceStatus::Unrecognised && answer.status != SourceStatus::NoData) return;
    if (answer.status == SourceStatus::Unrecognised) answer.message = site + " " + url + "：页面结构无法识别";
    answer.url = url;
    answer.answer = std::move(body);
}

// How the research document answers one of its sections: Ok; NoData when the section is empty
// or the site answers that it has no research for the code; Unrecognised when the section is
// missing or its first entry (each entry of `list`) lacks one of `fields`.
SourceStatus SectionStatus(const JsonDocument& document, const std::string& section,
                           std::initializer_list<const char*> fields, const std::string& list = {}) {
    if (!document.HasMember(section)) {
        return document.HasMember("message") ? SourceStatus::NoData : SourceStatus::Unrecognised;
    }
    const std::string entries = list.empty() ? section : section + "[0]." + list;
    const int count = list.empty() ? std::min(document.ElementCount(section), 1) : document.ElementCount(entries);
    if (document.ElementCount(section) == 0 || count == 0) return SourceStatus::NoData;
    for (int i = 0; i < count; ++i) {
        const std::string entry = entries + "[" + std::to_string(i) + "].";
        for (const char* field : fields) {
            if (!document.HasMember(entry + field)) return SourceStatus::Unrecognised;
        }
    }
    return SourceStatus::Ok;
}

// More stocks than any market lists: the total answer has changed or broken, and a walk
// towards it would only end "incomplete" against a number nobody can check.
constexpr double kMostStocks = 100000;

template <class T>
Sourced<T> AbsurdTotal(const std::string& totalText) {
    Sourced<T> answer;
    answer.status = SourceStatus::Fatal;
    answer.message = "东方财富行情列表报告的股票总数（" + GbkToUtf8(std::string_view(totalText).substr(0, 40)) +
                     "）超过任何市场的股票数：网站的回答已更改或已损坏，本次采集已停止。";
    return answer;
}

template <class T>
Sourced<T> Answer(SourceStatus status, T value) {
    Sourced<T> answer;
    answer.status = status;
    answer.value = std::move(value);
    return answer;
}

}  // namespace

Universe QuoteListRecords(const std::string& body, RegexObject& regex) {
    // One quoted string per record, split at its commas: a record that breaks the pattern (a CR
    // in a field) is one bad record, never a shift of every record after it.
    regex.Search("\"([^\"]*)\"", body);
    Universe universe;
    const int count = regex.MatchCount();
    universe.stocks.reserve(static_cast<size_t>(std::max(count, 0)));
    for (int match = 1; match <= count; ++match) {
        const std::vector<std::string> fields = SplitFields(regex.SubMatchText(match, 1));
        if (fields.size() < kQuoteListFields) {
            ++universe.skippedRecords;
            continue;
        }
        UniverseStock stock;
        stock.code = fields[1];
        stock.name = fields[2];
        const std::string& digit = fields[0];
        const std::string fromCode = MarketFlagOfCode(stock.code);
        stock.marketFlag = fromCode == "2" ? fromCode : digit == "2" ? "0" : digit;
        AddStock(universe, std::move(stock));
    }
    return universe;
}

LegacySource::LegacySource(const Settings& settings, Transport& transport)
    : m_settings(settings), m_transport(transport) {}

LegacySource::LegacySource(const Settings& settings, std::unique_ptr<Transport> transport)
    : m_settings(settings), m_ownedTransport(std::move(transport)), m_transport(*m_ownedTransport) {}

FetchResult LegacySource::fetch(const std::string& url) {
    ++m_requests;
    return m_transport.get(url);
}

std::string LegacySource::universeTotal() {
    const FetchResult result = fetch(QuoteListTotalUrl(m_settings));
    if (result.failed()) return {};
    RegexObject& regex = m_shared.regex1;
    regex.Search("total:(.*?)}", Utf8ToGbk(result.body));
    return regex.SubMatchText(1, 1);
}

Sourced<Universe> LegacySource::universe(UniverseKind kind) {
    if (kind == UniverseKind::DataApiList) return dataApiUniverse(nullptr);
    return quoteListUniverse();
}

Sourced<Universe> LegacySource::quoteListUniverse() {
    const std::string totalText = universeTotal();
    if (totalText.empty()) return {};
    if (TextToNumber(totalText) > kMostStocks) return AbsurdTotal<Universe>(totalText);
    const FetchResult result = fetch(QuoteListRecordsUrl(m_settings, totalText));
    if (result.failed()) return {};
    Universe universe = QuoteListRecords(Utf8ToGbk(result.body), m_shared.regex1);
    universe.totalText = totalText;
    universe.total = TextToNumber(totalText);
    return Answer(SourceStatus::Ok, std::move(universe));
}

std::optional<std::vector<std::string>> LegacySource::dataApiNames(const std::string& totalText) {
    const FetchResult result = fetch(DataApiListUrl(m_settings, totalText));
    JsonDocument& document = m_shared.dataApiDocument;
    // EastMoney answers in UTF-8; every text inside the program is GBK.
    const bool loaded = document.Load(Utf8ToGbk(result.body));
    if (result.failed() || !loaded) return std::nullopt;
    std::vector<std::string> names;
    document.MemberNames({}, names);
    return names;
}

Sourced<Universe> LegacySource::dataApiUniverse(std::vector<std::string>* recordPaths) {
    const std::string totalText = universeTotal();
    if (totalText.empty()) return {};
    if (TextToNumber(totalText) > kMostStocks) return AbsurdTotal<Universe>(totalText);
    const auto names = dataApiNames(totalText);
    if (!names) return {};
    const JsonDocument& document = m_shared.dataApiDocument;
    Universe universe;
    universe.totalText = totalText;
    universe.total = TextToNumber(totalText);
    universe.stocks.reserve(names->size());
    for (const std::string& name : *names) {
        const std::string path = "['" + name + "']";
        UniverseStock stock;
        stock.code = document.GetText(path + ".Code");
        stock.name = document.GetText(path + ".Name");
        stock.marketFlag = MainForceMarketCell(stock.code);
        const size_t before = universe.stocks.size();
        AddStock(universe, std::move(stock));
        if (recordPaths && universe.stocks.size() > before) recordPaths->push_back(path);
    }
    return Answer(SourceStatus::Ok, std::move(universe));
}

Sourced<CostList> LegacySource::costList() {
    std::vector<std::string> paths;
    Sourced<Universe> listed = dataApiUniverse(&paths);
    if (!listed.ok()) {
        Sourced<CostList> failed;
        failed.status = listed.status;
        failed.message = std::move(listed.message);
        return failed;
    }
    CostList list;
    list.records.reserve(paths.size());
    for (const std::string& path : paths) list.records.push_back(ReadCostRecord(m_shared.dataApiDocument, path));
    list.universe = std::move(listed.value);
    return Answer(SourceStatus::Ok, std::move(list));
}

Sourced<StockValue> LegacySource::ask(ValueKind kind, const UniverseStock& stock) {
    switch (kind) {
        case ValueKind::MainBusiness:
            return AsStockValue(mainBusiness(stock));
        case ValueKind::Concepts:
            return AsStockValue(concepts(stock));
        case ValueKind::Holders:
            return AsStockValue(holders(stock));
        case ValueKind::NextUnlock:
            return AsStockValue(nextUnlock(stock));
        case ValueKind::Holdings:
            return AsStockValue(holdings(stock));
        case ValueKind::HolderCount:
            return AsStockValue(holderCount(stock));
        case ValueKind::Cost:
            break;  // only ever in the one list that answers every stock
    }
    return NotAskedPerStock(kind);
}

Sourced<std::string> LegacySource::mainBusiness(const UniverseStock& stock) {
    const std::string url = ThsPageUrl(m_settings, stock.code, "company.html");
    FetchResult result = fetch(url);
    // THS pages arrive as GBK, which is what the cells hold: no conversion.
    RegexObject& regex = m_shared.regex2;
    regex.Search("\\<span>(.*?)\\</span>", result.body);
    std::string text = regex.SubMatchText(6, 1);
    // The company's details box without a sixth field: a company that states no main business.
    const bool stated = result.body.find(" id=\"detail\"") != std::string::npos;
    const SourceStatus status = PageStatus(result, text.empty(), stated);
    Sourced<std::string> answer = Answer(status, std::move(text));
    MarkUnrecognised(answer, url, "同花顺", std::move(result.body));
    return answer;
}

Sourced<std::vector<std::string>> LegacySource::concepts(const UniverseStock& stock) {
    const std::string url = ThsPageUrl(m_settings, stock.code, "concept.html");
    FetchResult result = fetch(url);
    RegexObject& regex = m_shared.regex3;
    regex.Search("tag=\"(.*?)\">(.*?)</a></li>", result.body);
    std::vector<std::string> names;
    const int count = regex.MatchCount();
    for (int match = 1; match <= count; ++match) names.push_back(regex.SubMatchText(match, 1));
    static const std::string none = Gbk("暂无概念题材数据");
    const bool stated = result.body.find(none) != std::string::npos;
    const SourceStatus status = PageStatus(result, names.empty(), stated);
    Sourced<std::vector<std::string>> answer = Answer(status, std::move(names));
    MarkUnrecognised(answer, url, "同花顺", std::move(result.body));
    return answer;
}

SourceStatus LegacySource::loadShareholderResearch(const UniverseStock& stock) {
    const std::string prefix = ExchangePrefixOfCode(stock.code, m_shared.exchangePrefix);
    m_researchUrl = ShareholderResearchUrl(m_settings, prefix, stock.code);
    FetchResult result = fetch(m_researchUrl);
    // The F10 research arrives in UTF-8; the document takes GBK text.
    const bool loaded = m_shared.shareholderDocument.Load(Utf8ToGbk(result.body));
    m_researchBody = std::move(result.body);
    return result.failed() || !loaded ? SourceStatus::Failed : SourceStatus::Ok;
}

template <class T>
Sourced<T> LegacySource::researchAnswer(SourceStatus loaded, SourceStatus section, T value) {
    // A failed load leaves the document as it was: the rows show what it holds, as ever.
    Sourced<T> answer = Answer(loaded == SourceStatus::Ok ? section : loaded, std::move(value));
    MarkUnrecognised(answer, m_researchUrl, "东方财富股东研究", std::move(m_researchBody));
    m_researchBody.clear();
    return answer;
}

Sourced<std::vector<Holder>> LegacySource::holders(const UniverseStock& stock) {
    const SourceStatus status = loadShareholderResearch(stock);
    const JsonDocument& document = m_shared.shareholderDocument;
    return researchAnswer(status,
                          SectionStatus(document, "sdltgd", {"gdmc", "cgs", "zj", "bdbl", "zltgbcgbl"}, "sdltgd"),
                          ReadHolders(document));
}

Sourced<std::optional<Unlock>> LegacySource::nextUnlock(const UniverseStock& stock) {
    const SourceStatus status = loadShareholderResearch(stock);
    const JsonDocument& document = m_shared.shareholderDocument;
    // No unlock entry is an answer of its own: the company has none announced.
    SourceStatus section = SectionStatus(document, "xsjj", {"jjsj", "jjsl", "jjgzltgbbl", "gplx"});
    if (section == SourceStatus::NoData) section = SourceStatus::Ok;
    return researchAnswer(status, section, ReadUnlock(document));
}

Sourced<Holdings> LegacySource::holdings(const UniverseStock& stock) {
    const SourceStatus status = loadShareholderResearch(stock);
    const JsonDocument& document = m_shared.shareholderDocument;
    return researchAnswer(status, SectionStatus(document, "zlcc", {"ccgs", "ccjs", "zltgbbl"}), ReadHoldings(document));
}

Sourced<HolderCount> LegacySource::holderCount(const UniverseStock& stock) {
    const SourceStatus status = loadShareholderResearch(stock);
    const JsonDocument& document = m_shared.shareholderDocument;
    return researchAnswer(status, SectionStatus(document, "gdrs", {"gdrs", "rjltg", "gj"}), ReadHolderCount(document));
}
