#include "shareholder_research.h"

#include <nlohmann/json.hpp>

#include "market_format.h"
#include "market_generator.h"
#include "split_mix64.h"

namespace {

using Json = nlohmann::ordered_json;

Json HolderJson(const SampleHolder& h, const std::string& date, std::size_t rank) {
    Json j = Json::object();
    j["rq"] = date;
    j["mc"] = std::to_string(rank + 1);
    j["gdmc"] = h.gdmc;
    j["gdxz"] = h.gdxz;
    j["gflx"] = h.gflx;
    j["cgs"] = h.cgs;
    j["zltgbcgbl"] = h.zltgbcgbl;
    j["zj"] = h.zj;
    j["bdbl"] = h.bdbl;
    return j;
}

// An earlier period's list: mostly the same holders with other figures.
Json EarlierHolders(SplitMix64& rng, const SampleStock& stock, const std::string& date) {
    Json list = Json::array();
    for (std::size_t i = 0; i < stock.holders.size(); ++i) {
        SampleHolder h = stock.holders[i];
        if (!h.earlierName.empty()) h.gdmc = h.earlierName;
        h.cgs = GroupDigits(rng.between(100000, 900000000));
        const double roll = rng.unit();
        h.zj = roll < 0.5 ? "不变" : roll < 0.7 ? "新进" : GroupDigits(rng.between(-5000000, 5000000));
        h.bdbl = roll < 0.7 ? "--" : FormatPercent(rng.between(-5000, 5000));
        list.push_back(HolderJson(h, date, i));
    }
    return list;
}

}  // namespace

std::string ShareholderResearch::document(const SampleStock& stock) {
    SplitMix64 rng(stock.detailSeed ^ 0x663130ULL);
    const auto& dates = MarketGenerator::reportDates();
    Json doc = Json::object();

    Json gdrs = Json::array();
    for (const SampleHolderCount& c : stock.holderCounts) {
        gdrs.push_back(Json{{"rq", c.rq},
                            {"gdrs", c.gdrs},
                            {"gdrs_jsqbh", c.gdrsJsqbh},
                            {"rjltg", c.rjltg},
                            {"rjltg_jsqbh", c.rjltgJsqbh},
                            {"cmjzd", c.cmjzd},
                            {"gj", c.gj},
                            {"rjcgje", c.rjcgje},
                            {"qsdgdcghj", c.qsdgdcghj},
                            {"qsdltgdcghj", c.qsdltgdcghj}});
    }
    doc["gdrs"] = gdrs;

    // The top ten holders of the whole capital: the same shape under another name.
    Json sdgd = Json::array();
    if (!stock.holders.empty()) {
        Json list = Json::array();
        for (std::size_t i = 0; i < stock.holders.size() && i < 10; ++i) {
            Json h = HolderJson(stock.holders[i], dates[0], i);
            h.erase("zltgbcgbl");
            h["zzgbcgbl"] = FormatPercent(rng.between(10, 4000));
            list.push_back(h);
        }
        sdgd.push_back(Json{{"rq", dates[0]}, {"sdgd", list}});
    }
    doc["sdgd"] = sdgd;

    Json sdltgd = Json::array();
    if (!stock.holders.empty()) {
        Json list = Json::array();
        for (std::size_t i = 0; i < stock.holders.size(); ++i)
            list.push_back(HolderJson(stock.holders[i], dates[0], i));
        sdltgd.push_back(Json{{"rq", dates[0]}, {"sdltgd", list}});
        const std::size_t earlier = static_cast<std::size_t>(rng.between(1, 3));
        for (std::size_t k = 1; k <= earlier; ++k)
            sdltgd.push_back(Json{{"rq", dates[k]}, {"sdltgd", EarlierHolders(rng, stock, dates[k])}});
    }
    doc["sdltgd"] = sdltgd;

    Json xsjj = Json::array();
    for (const SampleUnlock& u : stock.unlocks)
        xsjj.push_back(Json{{"jjsj", u.jjsj}, {"jjsl", u.jjsl}, {"jjgzltgbbl", u.jjgzltgbbl}, {"gplx", u.gplx}});
    doc["xsjj"] = xsjj;

    Json zlcc = Json::array();
    for (const SampleHolding& h : stock.holdings) {
        zlcc.push_back(Json{{"rq", h.rq},
                            {"jglx", h.jglx},
                            {"ccjs", h.ccjs},
                            {"ccgs", h.ccgs},
                            {"zltgbbl", h.zltgbbl},
                            {"zltgbl", h.zltgbl}});
    }
    doc["zlcc"] = zlcc;
    return doc.dump();
}

std::string ShareholderResearch::unknownCode() {
    return Json{{"status", -1}, {"message", "未找到该股票的股东研究数据"}}.dump();
}
