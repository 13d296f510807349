#include "data_api_list.h"

#include <nlohmann/json.hpp>

#include "market_format.h"
#include "split_mix64.h"

namespace {

using Json = nlohmann::ordered_json;

void Put(Json& object, const char* key, const SampleField& field) {
    switch (field.form) {
        case SampleField::Form::Missing:
            break;
        case SampleField::Form::Number:
            object[key] = Json::parse(field.text);
            break;
        case SampleField::Form::Text:
            object[key] = field.text;
            break;
    }
}

Json NumberOrDash(const std::string& text) {
    if (text.empty() || text == "-") return "-";
    std::string plain = text;
    if (plain.back() == '%') plain.pop_back();
    return Json::parse(plain, nullptr, false).is_number() ? Json::parse(plain) : Json("-");
}

Json RecordJson(const SampleStock& stock) {
    SplitMix64 rng(stock.detailSeed ^ 0x64617461617069ULL);
    Json r = Json::object();
    r["Code"] = stock.code;
    r["Name"] = stock.name;
    r["New"] = NumberOrDash(QuoteField(stock.quoteRecord, 4));
    r["ChangePercent"] = NumberOrDash(QuoteField(stock.quoteRecord, 6));
    r["PERation"] = NumberOrDash(QuoteField(stock.quoteRecord, 16));
    r["TurnoverRate"] = NumberOrDash(QuoteField(stock.quoteRecord, 15));
    Put(r, "TotalScore", stock.cost.totalScore);
    r["Ranking"] = rng.between(1, 5000);
    r["RankingUp"] = rng.between(-800, 800);
    r["Focus"] = static_cast<double>(rng.between(5000, 9900)) / 100.0;
    Put(r, "JGCYD", stock.cost.jgcyd);
    Put(r, "JGCYDType", stock.cost.jgcydType);
    Put(r, "ZLCB", stock.cost.zlcb);
    Put(r, "ZLCB20R", stock.cost.zlcb20r);
    Put(r, "ZLCB60R", stock.cost.zlcb60r);
    r["ZLJLR"] = rng.between(-90000000, 90000000);
    r["Industry"] = stock.industry;
    // The list leaves some descriptive fields empty.
    r["Market"] = rng.chance(0.9) ? Json(stock.exchangePrefix == "sh"   ? "沪A"
                                         : stock.exchangePrefix == "sz" ? "深A"
                                                                        : "京A")
                                  : Json("");
    r["UpdateTime"] = "2018-01-31 15:00:00";
    return r;
}

}  // namespace

std::string DataApiList::record(const SampleStock& stock) {
    return RecordJson(stock).dump();
}

std::string DataApiList::answer(const std::string& page, const std::string& pageSize) const {
    const auto [first, last] = m_quoteList.pageRange(page, pageSize, 50);
    std::string body = "[";
    for (std::size_t i = first; i < last; ++i) {
        if (i != first) body += ',';
        body += RecordJson(m_stocks[i]).dump();
    }
    return body + "]";
}
