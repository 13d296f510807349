#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "sample_market.h"
#include "sources/legacy/regex_object.h"
#include "web/gbk_codec.h"

namespace {

using Json = nlohmann::ordered_json;

SampleMarketOptions Market(int stocks, std::uint64_t seed = 1) {
    SampleMarketOptions options;
    options.stocks = stocks;
    options.seed = seed;
    return options;
}

// Everything the market serves per stock, in one text.
std::string AllBytes(const SampleMarket& market) {
    std::string all;
    for (const SampleStock& s : market.stocks()) {
        all += s.quoteRecord + '\n' + market.companyPage(s.code) + market.conceptPage(s.code) +
               market.shareholderResearch(s.exchangePrefix + s.code);
    }
    return all;
}

bool IsGbk(const std::string& bytes) {
    return GbkToUtf16(bytes).find(u'\uFFFD') == std::u16string::npos && Gbk(GbkToUtf8(bytes)) == bytes;
}

}  // namespace

TEST(SampleMarketGeneration, SameSeedGivesSameBytesAndOtherSeedsOthers) {
    const SampleMarket a(Market(150, 7));
    const SampleMarket b(Market(150, 7));
    const SampleMarket c(Market(150, 8));
    EXPECT_EQ(AllBytes(a), AllBytes(b));
    EXPECT_NE(AllBytes(a), AllBytes(c));
}

TEST(SampleMarketGeneration, CodesFollowTheRealExchangeMix) {
    const SampleMarket market(Market(5400));
    const auto& stocks = market.stocks();
    ASSERT_EQ(stocks.size(), 5400u);
    std::map<std::string, int> boards;
    std::set<std::string> names;
    for (std::size_t i = 0; i < stocks.size(); ++i) {
        const SampleStock& s = stocks[i];
        ASSERT_EQ(s.code.size(), 6u) << s.code;
        ASSERT_TRUE(std::all_of(s.code.begin(), s.code.end(), [](char c) { return c >= '0' && c <= '9'; }));
        if (i > 0) {
            ASSERT_LT(stocks[i - 1].code, s.code) << "codes must be unique and in code order";
        }
        const std::string board = s.code[0] == '4' || s.code[0] == '8' ? s.code.substr(0, 2) : s.code.substr(0, 3);
        ++boards[board];
        const std::string prefix = s.code[0] == '6' ? "sh" : s.code[0] == '0' || s.code[0] == '3' ? "sz" : "bj";
        EXPECT_EQ(s.exchangePrefix, prefix) << s.code;
        EXPECT_EQ(s.marketDigit, prefix == "sh" ? "1" : "2") << s.code;
        EXPECT_TRUE(names.insert(s.name).second) << "duplicate name " << s.name;
    }
    const std::set<std::string> expected = {"000", "001", "002", "003", "300", "301", "600", "601",
                                            "603", "605", "688", "43",  "83",  "87",  "920"};
    std::set<std::string> seen;
    for (const auto& [board, count] : boards) seen.insert(board);
    EXPECT_EQ(seen, expected);
    const int shanghai = boards["600"] + boards["601"] + boards["603"] + boards["605"] + boards["688"];
    const int beijing = boards["43"] + boards["83"] + boards["87"] + boards["920"];
    EXPECT_GT(shanghai, 2000);
    EXPECT_LT(shanghai, 3000);
    EXPECT_GT(beijing, 50);
    EXPECT_LT(beijing, 300);
    EXPECT_NE(market.findStock("600000"), nullptr);
    EXPECT_NE(market.findStock("000001"), nullptr);
}

TEST(SampleMarketGeneration, SmallMarketsStillHoldEveryExchange) {
    for (int n : {0, 1, 15, 60}) {
        const SampleMarket market(Market(n));
        ASSERT_EQ(market.stocks().size(), static_cast<std::size_t>(n));
        if (n < 15) continue;
        std::set<std::string> prefixes;
        for (const SampleStock& s : market.stocks()) prefixes.insert(s.exchangePrefix);
        EXPECT_EQ(prefixes, (std::set<std::string>{"sh", "sz", "bj"})) << n;
    }
}

TEST(SampleMarketGeneration, QuoteRecordsHaveTwentySixPlainFields) {
    const SampleMarket market(Market(5400));
    for (const SampleStock& s : market.stocks()) {
        const std::string& r = s.quoteRecord;
        ASSERT_EQ(std::count(r.begin(), r.end(), ','), 25) << r;
        ASSERT_EQ(r.find_first_of("\"\n\r"), std::string::npos) << r;
        ASSERT_EQ(r.substr(0, r.find(',', 2)), s.marketDigit + "," + s.code);
        ASSERT_NE(r.find("," + s.name + ","), std::string::npos) << r;
    }
}

// Texts the collectors turn into GBK must all have a GBK form, or they come out as '?'.
TEST(SampleMarketGeneration, EveryTextHasAGbkForm) {
    const SampleMarket market(Market(5400));
    auto check = [](const std::string& utf8) { ASSERT_EQ(GbkToUtf8(Gbk(utf8)), utf8); };
    for (const SampleStock& s : market.stocks()) {
        check(s.name);
        check(s.mainBusiness);
        for (const std::string& c : s.concepts) check(c);
        for (const SampleHolder& h : s.holders) check(h.gdmc + h.gdxz + h.zj);
        for (const SampleUnlock& u : s.unlocks) check(u.jjsl + u.gplx);
        if (!s.holderCounts.empty()) check(s.holderCounts[0].cmjzd + s.holderCounts[0].gdrs);
        check(s.cost.jgcydType.text);
    }
}

TEST(SampleMarketGeneration, CompanyPageSixthPlainSpanIsTheMainBusiness) {
    const SampleMarket market(Market(200, 3));
    RegexObject regex;
    int withoutMainBusiness = 0;
    int upperCaseSpans = 0;
    int longTexts = 0;
    for (const SampleStock& s : market.stocks()) {
        const std::string page = market.companyPage(s.code);
        ASSERT_TRUE(IsGbk(page)) << s.code;
        ASSERT_NE(page.find("<!DOCTYPE html"), std::string::npos);
        ASSERT_NE(page.find("charset=gbk"), std::string::npos);
        ASSERT_NE(page.find("<script"), std::string::npos);
        ASSERT_NE(page.find("<span class="), std::string::npos) << "spans with attributes come before";
        regex.Search("\\<span>(.*?)\\</span>", page);
        if (s.mainBusiness.empty()) {
            ++withoutMainBusiness;
            EXPECT_LT(regex.MatchCount(), 6) << s.code;
        } else {
            ASSERT_GE(regex.MatchCount(), 6) << s.code;
            EXPECT_EQ(regex.SubMatchText(6, 1), Gbk(s.mainBusiness)) << s.code;
        }
        if (page.find("<SPAN>") != std::string::npos) ++upperCaseSpans;
        if (Gbk(s.mainBusiness).size() > 254) ++longTexts;
    }
    // The market must hold the cases the collectors are tested with.
    EXPECT_GT(withoutMainBusiness, 0);
    EXPECT_GT(upperCaseSpans, 0);
    EXPECT_GT(longTexts, 0);
}

TEST(SampleMarketGeneration, ConceptPageTagsAreTheConceptsAndNothingElse) {
    const SampleMarket market(Market(300, 3));
    RegexObject regex;
    int none = 0;
    int duplicated = 0;
    for (const SampleStock& s : market.stocks()) {
        const std::string page = market.conceptPage(s.code);
        ASSERT_TRUE(IsGbk(page)) << s.code;
        regex.Search("tag=\"(.*?)\">(.*?)</a></li>", page);
        std::vector<std::string> read;
        for (int j = 1; j <= regex.MatchCount(); ++j) read.push_back(GbkToUtf8(regex.SubMatchText(j, 1)));
        EXPECT_EQ(read, s.concepts) << s.code;
        // Look-alikes: data-tag attributes and entries broken over lines hold tag=" as well.
        regex.Search("tag=\"", page);
        EXPECT_GT(regex.MatchCount(), static_cast<int>(s.concepts.size()) + 2) << s.code;
        if (s.concepts.empty()) ++none;
        if (std::set<std::string>(s.concepts.begin(), s.concepts.end()).size() < s.concepts.size()) ++duplicated;
    }
    EXPECT_GT(none, 0);
    EXPECT_GT(duplicated, 0);
}

TEST(SampleMarketGeneration, ShareholderResearchCarriesTheStocksData) {
    const SampleMarket market(Market(400, 5));
    std::map<std::size_t, int> holderCounts;
    std::set<std::string> changeForms;
    int noUnlocks = 0;
    int emptyQuantity = 0;
    for (const SampleStock& s : market.stocks()) {
        const Json doc = Json::parse(market.shareholderResearch(s.exchangePrefix + s.code));
        for (const char* key : {"sdltgd", "xsjj", "zlcc", "gdrs"}) ASSERT_TRUE(doc[key].is_array()) << key;
        ++holderCounts[s.holders.size()];
        if (s.holders.empty()) {
            EXPECT_TRUE(doc["sdltgd"].empty());
        } else {
            const Json& holders = doc["sdltgd"][0]["sdltgd"];
            ASSERT_EQ(holders.size(), s.holders.size());
            for (std::size_t i = 0; i < holders.size(); ++i) {
                const SampleHolder& h = s.holders[i];
                EXPECT_EQ(holders[i]["gdmc"], h.gdmc);
                EXPECT_EQ(holders[i]["cgs"], h.cgs);
                EXPECT_EQ(holders[i]["zj"], h.zj);
                EXPECT_EQ(holders[i]["bdbl"], h.bdbl);
                EXPECT_EQ(holders[i]["zltgbcgbl"], h.zltgbcgbl);
                const char lead = h.zj[0];
                changeForms.insert(h.zj == "不变" || h.zj == "新进" ? h.zj : lead == '-' ? "-" : "+");
                EXPECT_TRUE(h.zj == "不变" || h.zj == "新进" ||
                            h.zj.find_first_not_of("-0123456789,") == std::string::npos)
                    << h.zj;
            }
        }
        ASSERT_EQ(doc["xsjj"].size(), s.unlocks.size());
        if (s.unlocks.empty()) {
            ++noUnlocks;
        } else {
            EXPECT_EQ(doc["xsjj"][0]["jjsj"], s.unlocks[0].jjsj);
            EXPECT_EQ(doc["xsjj"][0]["jjsl"], s.unlocks[0].jjsl);
            EXPECT_EQ(doc["xsjj"][0]["jjgzltgbbl"], s.unlocks[0].jjgzltgbbl);
            EXPECT_EQ(doc["xsjj"][0]["gplx"], s.unlocks[0].gplx);
            if (s.unlocks[0].jjsl.empty()) ++emptyQuantity;
        }
        ASSERT_EQ(doc["zlcc"].size(), s.holdings.size());
        if (!s.holdings.empty()) {
            EXPECT_EQ(doc["zlcc"][0]["ccgs"], s.holdings[0].ccgs);
            EXPECT_EQ(doc["zlcc"][0]["ccjs"], s.holdings[0].ccjs);
            EXPECT_EQ(doc["zlcc"][0]["zltgbbl"], s.holdings[0].zltgbbl);
            EXPECT_EQ(doc["zlcc"][0]["zltgbl"], s.holdings[0].zltgbl);
        }
        ASSERT_EQ(doc["gdrs"].size(), s.holderCounts.size());
        if (!s.holderCounts.empty()) {
            EXPECT_EQ(doc["gdrs"][0]["gdrs"], s.holderCounts[0].gdrs);
            EXPECT_EQ(doc["gdrs"][0]["rjltg"], s.holderCounts[0].rjltg);
            EXPECT_EQ(doc["gdrs"][0]["gj"], s.holderCounts[0].gj);
            EXPECT_EQ(doc["gdrs"][0]["cmjzd"], s.holderCounts[0].cmjzd);
        }
        // A wrong exchange prefix reads as a stock the site does not know.
        const Json unknown = Json::parse(market.shareholderResearch((s.exchangePrefix == "sh" ? "sz" : "sh") + s.code));
        EXPECT_FALSE(unknown.contains("sdltgd"));
    }
    EXPECT_GT(holderCounts[10], 300);
    EXPECT_GT(holderCounts[3], 0);
    EXPECT_GT(holderCounts[0], 0);
    EXPECT_GT(holderCounts[12], 0);
    EXPECT_EQ(changeForms, (std::set<std::string>{"不变", "新进", "+", "-"}));
    EXPECT_GT(noUnlocks, 0);
    EXPECT_GT(emptyQuantity, 0);
}
