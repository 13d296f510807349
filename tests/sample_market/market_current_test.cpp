#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "config/settings.h"
#include "sample_market.h"
#include "web/gbk_codec.h"

namespace {

using Json = nlohmann::ordered_json;

SampleMarketOptions Current(int stocks) {
    SampleMarketOptions options;
    options.profile = MarketProfile::Current;
    options.stocks = stocks;
    options.seed = 23;
    options.date = "2026-10-15";  // the periods below are compared as text
    return options;
}

std::string Encode(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '_' || c == '-' || c == ',' || c == '.') {
            out += c;
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", byte);
            out += hex;
        }
    }
    return out;
}

struct ReportQuery {
    ReportQuery(std::string r, std::string f = {}, std::string sc = {}, std::string st = {}, std::string c = "ALL")
        : report(std::move(r)),
          filter(std::move(f)),
          sortColumns(std::move(sc)),
          sortTypes(std::move(st)),
          columns(std::move(c)) {}
    std::string report;
    std::string filter;
    std::string sortColumns;
    std::string sortTypes;
    std::string columns;
};

std::string Target(const ReportQuery& q, int page, int pageSize) {
    std::string t = "/api/data/v1/get?reportName=" + q.report + "&columns=" + Encode(q.columns);
    if (!q.filter.empty()) t += "&filter=" + Encode(q.filter);
    t += "&pageNumber=" + std::to_string(page) + "&pageSize=" + std::to_string(pageSize);
    if (!q.sortColumns.empty()) t += "&sortColumns=" + q.sortColumns + "&sortTypes=" + q.sortTypes;
    return t + "&source=WEB&client=WEB";
}

class CurrentClient {
public:
    explicit CurrentClient(SampleMarketOptions options) : m_market(std::move(options)) {
        m_started = m_market.start();
        m_client = std::make_unique<httplib::Client>("127.0.0.1", m_market.port());
    }
    bool started() const { return m_started; }
    SampleMarket& market() { return m_market; }

    httplib::Result get(const std::string& target) { return m_client->Get(target); }

    Json report(const ReportQuery& q, int page, int pageSize) {
        const httplib::Result res = get(Target(q, page, pageSize));
        if (!res) return Json();
        return Json::parse(res->body, nullptr, false);
    }

    // Every row of a query, page after page until the announced page count.
    std::vector<Json> allPages(const ReportQuery& q, int pageSize) {
        std::vector<Json> rows;
        int pages = 1;
        for (int page = 1; page <= pages; ++page) {
            const Json body = report(q, page, pageSize);
            if (body.value("code", -1) != 0) {
                ADD_FAILURE() << q.report << " page " << page << ": " << body.dump();
                break;
            }
            pages = body["result"]["pages"].get<int>();
            for (const Json& row : body["result"]["data"]) rows.push_back(row);
        }
        return rows;
    }

private:
    SampleMarket m_market;
    std::unique_ptr<httplib::Client> m_client;
    bool m_started = false;
};

std::string GetBody(int port, const std::string& target) {
    httplib::Client client("127.0.0.1", port);
    const httplib::Result res = client.Get(target);
    return res ? res->body : std::string();
}

std::string Plain(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), ','), text.end());
    return text;
}

// "12.34%" as the number 12.34.
double Percent(const std::string& text) {
    return std::stod(text.substr(0, text.size() - 1));
}

// One market of 700 stocks shared by the read-only tests: more than a 500-row page of stocks.
CurrentClient& Shared() {
    static CurrentClient* client = new CurrentClient(Current(700));
    return *client;
}

// The row count a query announces, or -code when it fails.
long long CountOf(CurrentClient& c, const ReportQuery& q) {
    const Json body = c.report(q, 1, 1);
    if (body.value("code", -1) != 0) return -body.value("code", 1);
    return body["result"]["count"].get<long long>();
}

std::set<std::string> Keys(const Json& row) {
    std::set<std::string> keys;
    for (const auto& item : row.items()) keys.insert(item.key());
    return keys;
}

Json Push2(CurrentClient& c, const std::string& query) {
    const httplib::Result res = c.get("/api/qt/clist/get?" + query);
    return res ? Json::parse(res->body, nullptr, false) : Json();
}

}  // namespace

struct CodeCase {
    const char* name;
    ReportQuery query;
    int page;
    int code;
    const char* message;  // "" when any
};

class DatacenterCodes : public testing::TestWithParam<CodeCase> {};

// Every answer comes in the site's envelope; a failure carries its code and no result.
TEST_P(DatacenterCodes, AnswerInTheSitesEnvelope) {
    const CodeCase& c = GetParam();
    CurrentClient& client = Shared();
    ASSERT_TRUE(client.started());
    const Json body = client.report(c.query, c.page, 50);
    ASSERT_TRUE(body.is_object());
    EXPECT_EQ(Keys(body), (std::set<std::string>{"version", "result", "success", "message", "code"}));
    EXPECT_EQ(body["code"], c.code) << body.dump().substr(0, 300);
    EXPECT_EQ(body["success"], c.code == 0);
    if (*c.message != '\0') {
        EXPECT_EQ(body["message"], c.message);
    }
    if (c.code == 0) {
        EXPECT_EQ(body["message"], "ok");
        EXPECT_EQ(Keys(body["result"]), (std::set<std::string>{"pages", "data", "count"}));
        EXPECT_TRUE(body["result"]["data"].is_array());
        EXPECT_FALSE(body["result"]["data"].empty());
    } else {
        EXPECT_TRUE(body["result"].is_null());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DatacenterCodes,
    testing::Values(
        CodeCase{"OneStock", {"RPT_DMSK_TS_STOCKNEW", "(SECURITY_CODE=\"600000\")"}, 1, 0, ""},
        CodeCase{"ListOfStocks", {"RPT_DMSK_TS_STOCKNEW", "(SECURITY_CODE in (\"600000\",\"000001\"))"}, 1, 0, ""},
        CodeCase{"DateInSingleQuotes", {"RPT_F10_EH_FREEHOLDERS", "(END_DATE='2026-06-30')"}, 1, 0, ""},
        CodeCase{"DatesOnOrAfter", {"RPT_LIFT_STAGE", "(FREE_DATE>='2026-12-22')"}, 1, 0, ""},
        CodeCase{"HoldersDatesOfAStock", {"RPT_F10_EH_FREEHOLDERSDATE", "(SECUCODE=\"600000.SH\")"}, 1, 0, ""},
        CodeCase{"UnknownStock", {"RPT_HOLDERNUMLATEST", "(SECURITY_CODE=\"999999\")"}, 1, 9201, "返回数据为空"},
        CodeCase{"PeriodWithoutData", {"RPT_F10_EH_FREEHOLDERS", "(END_DATE='2019-12-31')"}, 1, 9201, "返回数据为空"},
        CodeCase{"PastTheLastPage", {"RPT_HOLDERNUMLATEST"}, 99, 9201, "返回数据为空"},
        CodeCase{"HoldersDatesUnfiltered", {"RPT_F10_EH_FREEHOLDERSDATE"}, 1, 9201, ""},
        CodeCase{"UnknownReport", {"RPT_NO_SUCH_REPORT"}, 1, 9501, "报表配置不存在"},
        CodeCase{"OldOrgHoldColumn",
                 {"RPT_MAIN_ORGHOLD", "", "", "", "SECUCODE,IS_COMPLETE"},
                 1,
                 9501,
                 "IS_COMPLETE列不存在"},
        CodeCase{"ClassText",
                 {"RPT_DMSK_TS_STOCKNEW", "", "", "", "SECURITY_CODE,PARTICIPATE_TYPE_CN"},
                 1,
                 9501,
                 "PARTICIPATE_TYPE_CN列不存在"},
        CodeCase{"HoldChange", {"RPT_F10_EH_FREEHOLDERS", "", "", "", "HOLD_CHANGE"}, 1, 9501, "HOLD_CHANGE列不存在"},
        CodeCase{"UnknownSortColumn", {"RPT_HOLDERNUMLATEST", "", "NOTICE_DATE", "-1"}, 1, 9501, ""},
        CodeCase{"SingleQuotedString", {"RPT_DMSK_TS_STOCKNEW", "(SECURITY_CODE='600000')"}, 1, 9501, "参数预处理错误"},
        CodeCase{"UnquotedDate", {"RPT_F10_EH_FREEHOLDERS", "(END_DATE=2026-06-30)"}, 1, 9501, "参数预处理错误"},
        CodeCase{"UnclosedFilter", {"RPT_HOLDERNUMLATEST", "(SECURITY_CODE=\"600000\""}, 1, 9501, "参数预处理错误"},
        CodeCase{"Page101", {"RPT_HOLDERNUMLATEST"}, 101, 9701, "服务器繁忙"}),
    [](const testing::TestParamInfo<CodeCase>& p) { return std::string(p.param.name); });

// The server takes an AND and answers as if nothing after it had been written.
TEST(CurrentProfile, AndEndsTheFilterSilently) {
    CurrentClient& c = Shared();
    const long long stock = CountOf(c, {"RPT_F10_EH_FREEHOLDERS", "(SECURITY_CODE=\"600000\")"});
    const long long period = CountOf(c, {"RPT_F10_EH_FREEHOLDERS", "(END_DATE='2026-06-30')"});
    const long long both = CountOf(c, {"RPT_F10_EH_FREEHOLDERS", "(SECURITY_CODE=\"600000\")(END_DATE='2026-06-30')"});
    ASSERT_GT(both, 0);
    ASSERT_LT(both, stock);
    ASSERT_LT(both, period);
    EXPECT_EQ(CountOf(c, {"RPT_F10_EH_FREEHOLDERS", "(SECURITY_CODE=\"600000\") AND (END_DATE='2026-06-30')"}), stock);
    EXPECT_EQ(CountOf(c, {"RPT_F10_EH_FREEHOLDERS", "(END_DATE='2026-06-30')AND(SECURITY_CODE=\"600000\")"}), period);
    // Even what could not be parsed goes unread after the AND.
    EXPECT_EQ(CountOf(c, {"RPT_F10_EH_FREEHOLDERS", "(END_DATE='2026-06-30') and (SECURITY_CODE='600000'"}), period);
}

struct ColumnsCase {
    const char* report;
    const char* filter;
    std::vector<std::string> columns;  // exactly what columns=ALL gives; empty: checked elsewhere
};

// columns=ALL gives the report's columns and nothing the old page claimed.
TEST(CurrentProfile, ColumnsAllGivesExactlyTheReportsColumns) {
    CurrentClient& c = Shared();
    const ColumnsCase cases[] = {
        {"RPT_F10_EH_FREEHOLDERS",
         "",
         {"SECUCODE", "SECURITY_CODE", "END_DATE", "HOLDER_RANK", "HOLDER_NAME", "HOLD_NUM", "FREE_HOLDNUM_RATIO",
          "HOLD_NUM_CHANGE", "XZCHANGE", "HOLDNUM_CHANGE_NAME", "IS_MAX_REPORTDATE"}},
        {"RPT_LIFT_STAGE",
         "",
         {"SECURITY_CODE", "FREE_DATE", "CURRENT_FREE_SHARES", "ABLE_FREE_SHARES", "LIFT_MARKET_CAP", "FREE_RATIO",
          "TOTAL_RATIO", "FREE_SHARES_TYPE"}},
        {"RPT_MAIN_ORGHOLD",
         "",
         {"SECUCODE", "SECURITY_CODE", "REPORT_DATE", "ORG_TYPE", "ORG_TYPE_NAME", "HOULD_NUM", "TOTAL_SHARES",
          "HOLD_VALUE", "FREESHARES_RATIO", "TOTALSHARES_RATIO"}},
        {"RPT_HOLDERNUMLATEST",
         "",
         {"SECURITY_CODE", "END_DATE", "HOLDER_NUM", "PRE_HOLDER_NUM", "HOLDER_NUM_CHANGE", "HOLDER_NUM_RATIO",
          "AVG_HOLD_NUM", "AVG_MARKET_CAP", "TOTAL_A_SHARES", "HOLD_NOTICE_DATE", "CLOSE_PRICE"}},
    };
    for (const ColumnsCase& k : cases) {
        const Json body = c.report({k.report, k.filter}, 1, 5);
        ASSERT_EQ(body["code"], 0) << k.report;
        for (const Json& row : body["result"]["data"])
            EXPECT_EQ(Keys(row), std::set<std::string>(k.columns.begin(), k.columns.end())) << k.report;
    }
    const Json stockNew = c.report({"RPT_DMSK_TS_STOCKNEW"}, 1, 5);
    const Json& row = stockNew["result"]["data"][0];
    EXPECT_EQ(row.size(), 31u);
    for (const char* key : {"SECURITY_CODE", "SECUCODE", "SECURITY_NAME_ABBR", "TRADE_DATE", "CLOSE_PRICE",
                            "PRIME_COST", "PRIME_COST_20DAYS", "PRIME_COST_60DAYS", "ORG_PARTICIPATE",
                            "PARTICIPATE_TYPE", "TOTALSCORE", "RANK", "FOCUS", "RATIO", "RATIO_3DAYS", "RATIO_50DAYS"})
        EXPECT_TRUE(row.contains(key)) << key;
    EXPECT_FALSE(row.contains("PARTICIPATE_TYPE_CN"));
    // Asking by name for the columns that exist gives just those.
    const Json named = c.report({"RPT_LIFT_STAGE", "", "", "", "SECURITY_CODE,FREE_DATE"}, 1, 5);
    EXPECT_EQ(Keys(named["result"]["data"][0]), (std::set<std::string>{"SECURITY_CODE", "FREE_DATE"}));
}

// A dropped column is gone from columns=ALL, and naming it fails the whole request.
TEST(CurrentProfile, DroppedColumnBehavesAsNeverThere) {
    SampleMarketOptions options = Current(30);
    options.dropColumns = {"RPT_MAIN_ORGHOLD.HOULD_NUM", "RPT_DMSK_TS_STOCKNEW.PRIME_COST"};
    CurrentClient c(options);
    ASSERT_TRUE(c.started());
    const Json all = c.report({"RPT_MAIN_ORGHOLD"}, 1, 5);
    ASSERT_EQ(all["code"], 0);
    EXPECT_FALSE(all["result"]["data"][0].contains("HOULD_NUM"));
    EXPECT_TRUE(all["result"]["data"][0].contains("TOTAL_SHARES"));
    const Json named = c.report({"RPT_MAIN_ORGHOLD", "", "", "", "SECUCODE,HOULD_NUM"}, 1, 5);
    EXPECT_EQ(named["code"], 9501);
    EXPECT_EQ(named["message"], "HOULD_NUM列不存在");
    EXPECT_EQ(c.report({"RPT_DMSK_TS_STOCKNEW"}, 1, 1)["result"]["data"][0].size(), 30u);
}

struct WalkCase {
    const char* name;
    ReportQuery query;
    std::vector<std::string> key;  // what identifies a row
    int pageSize;
    int expectedPageRows;  // rows on a full page: the asked size or the report's cap
};

class ReportWalks : public testing::TestWithParam<WalkCase> {};

// A paged walk sorted as clients ask sees every row once, in order, on pages of the capped size.
TEST_P(ReportWalks, SeeEveryRowOnceInOrder) {
    const WalkCase& w = GetParam();
    CurrentClient& c = Shared();
    const Json first = c.report(w.query, 1, w.pageSize);
    ASSERT_EQ(first["code"], 0) << first.dump().substr(0, 300);
    const long long count = first["result"]["count"];
    const int pages = first["result"]["pages"];
    EXPECT_EQ(pages, (count + w.expectedPageRows - 1) / w.expectedPageRows);
    std::vector<Json> rows;
    for (int page = 1; page <= pages; ++page) {
        const Json body = c.report(w.query, page, w.pageSize);
        ASSERT_EQ(body["code"], 0) << page;
        if (page < pages) {
            EXPECT_EQ(body["result"]["data"].size(), static_cast<std::size_t>(w.expectedPageRows));
        }
        for (const Json& row : body["result"]["data"]) rows.push_back(row);
    }
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(count));
    std::set<std::string> keys;
    for (const Json& row : rows) {
        std::string key;
        for (const std::string& k : w.key) key += row[k].dump() + "|";
        keys.insert(key);
    }
    EXPECT_EQ(keys.size(), rows.size()) << "duplicates";
    std::vector<std::string> columns;
    std::vector<std::string> types;
    std::stringstream sc(w.query.sortColumns);
    std::stringstream st(w.query.sortTypes);
    for (std::string item; std::getline(sc, item, ',');) columns.push_back(item);
    for (std::string item; std::getline(st, item, ',');) types.push_back(item);
    for (std::size_t i = 1; i < rows.size(); ++i) {
        for (std::size_t k = 0; k < columns.size(); ++k) {
            const Json& a = rows[i - 1][columns[k]];
            const Json& b = rows[i][columns[k]];
            if (a == b) continue;
            EXPECT_TRUE(types[k] == "-1" ? b < a : a < b) << i << " " << columns[k];
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Reports, ReportWalks,
    testing::Values(
        WalkCase{
            "StockNewCappedAt500", {"RPT_DMSK_TS_STOCKNEW", "", "SECURITY_CODE", "1"}, {"SECURITY_CODE"}, 5000, 500},
        WalkCase{"HoldersOfAPeriod",
                 {"RPT_F10_EH_FREEHOLDERS", "(END_DATE='2026-06-30')", "SECUCODE,HOLDER_RANK", "1,1"},
                 {"SECUCODE", "HOLDER_RANK"},
                 2000,
                 2000},
        WalkCase{"HoldersCappedAt2000",
                 {"RPT_F10_EH_FREEHOLDERS", "", "SECUCODE,END_DATE,HOLDER_RANK", "1,-1,1"},
                 {"SECUCODE", "END_DATE", "HOLDER_RANK"},
                 5000,
                 2000},
        WalkCase{"UnlocksAhead",
                 {"RPT_LIFT_STAGE", "(FREE_DATE>='2026-10-15')", "FREE_DATE,SECURITY_CODE", "1,1"},
                 {"SECURITY_CODE", "FREE_DATE", "ABLE_FREE_SHARES", "FREE_RATIO"},
                 97,
                 97},
        WalkCase{"OrgHoldByType",
                 {"RPT_MAIN_ORGHOLD", "(ORG_TYPE=\"00\")(REPORT_DATE='2026-06-30')", "SECURITY_CODE", "1"},
                 {"SECUCODE"},
                 37,
                 37},
        WalkCase{"HolderCountsByNotice",
                 {"RPT_HOLDERNUMLATEST", "", "HOLD_NOTICE_DATE,SECURITY_CODE", "-1,-1"},
                 {"SECURITY_CODE"},
                 500,
                 500}),
    [](const testing::TestParamInfo<WalkCase>& p) { return std::string(p.param.name); });

// The newest holders' period and the newest institutional quarter are barely filed: a client that
// judges a period by its count falls back to the one before, which carries the legacy figures.
TEST(CurrentProfile, NewestPeriodsAreIncompleteAndTheOneBeforeCarriesTheLegacyFigures) {
    CurrentClient& c = Shared();
    auto count = [&c](const char* report, const std::string& filter) {
        return std::max(0LL, CountOf(c, {report, filter}));
    };
    const long long holdersNewest = count("RPT_F10_EH_FREEHOLDERS", "(END_DATE='2026-09-30')");
    const long long holdersComplete = count("RPT_F10_EH_FREEHOLDERS", "(END_DATE='2026-06-30')");
    const long long holdersBefore = count("RPT_F10_EH_FREEHOLDERS", "(END_DATE='2026-03-31')");
    EXPECT_GT(holdersNewest, 0);
    EXPECT_LT(holdersNewest, holdersComplete * 6 / 10);
    EXPECT_GT(holdersBefore, holdersComplete * 6 / 10);
    EXPECT_EQ(count("RPT_F10_EH_FREEHOLDERS", "(END_DATE='2026-12-31')"), 0);

    const long long orgQ3 = count("RPT_MAIN_ORGHOLD", "(REPORT_DATE='2026-09-30')");
    const long long orgQ2 = count("RPT_MAIN_ORGHOLD", "(REPORT_DATE='2026-06-30')");
    const long long orgQ1 = count("RPT_MAIN_ORGHOLD", "(REPORT_DATE='2026-03-31')");
    const long long orgQ4 = count("RPT_MAIN_ORGHOLD", "(REPORT_DATE='2025-12-31')");
    const long long orgQ3Before = count("RPT_MAIN_ORGHOLD", "(REPORT_DATE='2025-09-30')");
    EXPECT_LT(orgQ3, orgQ3Before);
    EXPECT_LT(orgQ1 * 10, orgQ2);
    EXPECT_LT(orgQ3Before * 10, orgQ4);
    EXPECT_EQ(orgQ2, orgQ4);

    std::map<std::string, std::vector<Json>> holders;
    for (const Json& row :
         c.allPages({"RPT_F10_EH_FREEHOLDERS", "(END_DATE='2026-06-30')", "SECUCODE,HOLDER_RANK", "1,1"}, 2000))
        holders[row["SECURITY_CODE"]].push_back(row);
    std::map<std::string, Json> totals;
    for (const Json& row : c.allPages({"RPT_MAIN_ORGHOLD", "(REPORT_DATE='2026-06-30')(ORG_TYPE=\"00\")"}, 500))
        totals[row["SECURITY_CODE"]] = row;
    std::set<std::string> changeNames;
    for (const SampleStock& s : c.market().stocks()) {
        const std::vector<Json>& h = holders[s.code];
        ASSERT_EQ(h.size(), s.holders.size()) << s.code;
        for (std::size_t i = 0; i < h.size(); ++i) {
            EXPECT_EQ(h[i]["HOLDER_RANK"], i + 1);
            EXPECT_EQ(h[i]["HOLDER_NAME"], s.holders[i].gdmc);
            EXPECT_EQ(std::to_string(h[i]["HOLD_NUM"].get<std::int64_t>()), Plain(s.holders[i].cgs));
            EXPECT_NEAR(h[i]["FREE_HOLDNUM_RATIO"].get<double>(), Percent(s.holders[i].zltgbcgbl), 0.011);
            const std::string change = h[i]["HOLD_NUM_CHANGE"];
            EXPECT_TRUE(change == "不变" || change == "新进" ||
                        change.find_first_not_of("-0123456789") == std::string::npos)
                << change;
            EXPECT_TRUE(h[i]["XZCHANGE"].is_number());
            changeNames.insert(h[i]["HOLDNUM_CHANGE_NAME"].get<std::string>());
        }
        ASSERT_EQ(totals.contains(s.code), !s.holdings.empty()) << s.code;
        if (!s.holdings.empty()) {
            EXPECT_EQ(totals[s.code]["HOULD_NUM"].dump(), s.holdings.back().ccjs);
            EXPECT_DOUBLE_EQ(totals[s.code]["FREESHARES_RATIO"].get<double>(), Percent(s.holdings.back().zltgbbl));
        }
    }
    EXPECT_EQ(changeNames, (std::set<std::string>{"新进", "增加", "减少", "不变"}));
}

// The stock list lacks Beijing and carries the legacy cost figures, the class as a code.
TEST(CurrentProfile, StockListLacksBeijingAndCarriesTheLegacyCosts) {
    CurrentClient& c = Shared();
    SampleMarketOptions legacyOptions = Current(700);
    legacyOptions.profile = MarketProfile::Legacy;
    const SampleMarket legacy(legacyOptions);
    std::map<std::string, const SampleStock*> byCode;
    for (const SampleStock& s : legacy.stocks()) byCode[s.code] = &s;
    const std::vector<Json> rows = c.allPages({"RPT_DMSK_TS_STOCKNEW", "", "SECURITY_CODE", "1"}, 500);
    std::size_t mainland = 0;
    for (const SampleStock& s : legacy.stocks()) mainland += s.exchangePrefix == "bj" ? 0 : 1;
    ASSERT_EQ(rows.size(), mainland);
    std::set<std::string> types;
    for (const Json& row : rows) {
        const std::string code = row["SECURITY_CODE"];
        ASSERT_TRUE(byCode.contains(code)) << code;
        const SampleStock& s = *byCode[code];
        EXPECT_EQ(row["SECUCODE"], code + (s.exchangePrefix == "sh" ? ".SH" : ".SZ"));
        EXPECT_EQ(row["SECURITY_NAME_ABBR"], s.name);
        if (s.cost.zlcb.form != SampleField::Form::Missing && !s.cost.zlcb.text.empty()) {
            EXPECT_DOUBLE_EQ(row["PRIME_COST"].get<double>(), std::stod(s.cost.zlcb.text)) << code;
        }
        if (s.cost.jgcyd.form != SampleField::Form::Missing && !s.cost.jgcyd.text.empty()) {
            const double fraction = row["ORG_PARTICIPATE"].get<double>();
            EXPECT_DOUBLE_EQ(fraction, std::stod(s.cost.jgcyd.text)) << code;
            EXPECT_LT(fraction, 1.0);
        }
        if (row["PARTICIPATE_TYPE"].is_string()) types.insert(row["PARTICIPATE_TYPE"].get<std::string>());
        if (s.cost.jgcydType.text == "中度控盘") {
            EXPECT_EQ(row["PARTICIPATE_TYPE"], "2");
        }
    }
    EXPECT_EQ(types, (std::set<std::string>{"0", "1", "2", "3"}));
    // The Beijing stocks are there, under 920xxx codes.
    std::size_t beijing = 0;
    for (const SampleStock& s : c.market().stocks()) {
        if (s.exchangePrefix != "bj") continue;
        ++beijing;
        EXPECT_TRUE(s.code.starts_with("92")) << s.code;
    }
    EXPECT_EQ(beijing, legacy.stocks().size() - mainland);
}

const char* const kPush2Rest = "&po=1&np=1&fltt=2&invt=2&fid=f12&fields=f12,f13,f14";

// A push2 walk: pages hold the capped size, not pz; the total gives the page count; f13 is 0.
TEST(CurrentProfile, Push2PagesAreCappedBelowTheAskedSize) {
    CurrentClient& c = Shared();
    std::map<std::string, std::function<bool(const SampleStock&)>> groups = {
        {"m:0+t:81+s:2048", [](const SampleStock& s) { return s.exchangePrefix == "bj"; }},
        {"m:1+t:2", [](const SampleStock& s) { return s.exchangePrefix == "sh" && !s.code.starts_with("68"); }},
        {"m:1+t:23", [](const SampleStock& s) { return s.code.starts_with("68"); }},
        {"m:0+t:6", [](const SampleStock& s) { return s.code.starts_with("00"); }},
        {"m:0+t:80", [](const SampleStock& s) { return s.code.starts_with("30"); }},
    };
    std::size_t all = 0;
    for (const auto& [fs, holds] : groups) {
        std::set<std::string> expected;
        for (const SampleStock& s : c.market().stocks())
            if (holds(s)) expected.insert(s.code);
        all += expected.size();
        const Json first = Push2(c, "pn=1&pz=200&fs=" + fs + kPush2Rest);
        ASSERT_EQ(first["rc"], 0) << fs;
        const std::size_t total = first["data"]["total"];
        EXPECT_EQ(total, expected.size()) << fs;
        const std::size_t size = first["data"]["diff"].size();
        EXPECT_EQ(size, std::min<std::size_t>(100, total)) << fs;
        std::vector<std::string> seen;
        for (std::size_t page = 1; (page - 1) * size < total; ++page) {
            const Json body = Push2(c, "pn=" + std::to_string(page) + "&pz=200&fs=" + fs + kPush2Rest);
            ASSERT_TRUE(body["data"]["diff"].is_array());
            for (const Json& row : body["data"]["diff"]) {
                seen.push_back(row["f12"]);
                EXPECT_EQ(row["f13"], 0);
                EXPECT_TRUE(row["f14"].is_string());
            }
        }
        EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()), expected) << fs;
        EXPECT_EQ(seen.size(), expected.size()) << fs;
        EXPECT_TRUE(std::is_sorted(seen.rbegin(), seen.rend())) << fs;  // po=1: descending
    }
    EXPECT_EQ(all, c.market().stocks().size());
    // Sorted by a live field, the rows shift between pages: a walk meets some twice and misses some.
    std::vector<std::string> drifting;
    for (int page = 1; page <= 6; ++page) {
        const Json body =
            Push2(c, "pn=" + std::to_string(page) + "&pz=100&fs=m:0+t:6&po=1&np=1&fltt=2&invt=2&fid=f3&fields=f12,f3");
        if (body["data"].is_null()) break;
        for (const Json& row : body["data"]["diff"]) drifting.push_back(row["f12"]);
    }
    EXPECT_LT(std::set<std::string>(drifting.begin(), drifting.end()).size(), drifting.size());
    for (const char* bad :
         {"pn=0&pz=100&fs=m:0+t:6", "pn=1&pz=abc&fs=m:0+t:6", "pn=1&pz=100&fs=m:9+t:99", "pn=1&pz=100"}) {
        const Json body = Push2(c, std::string(bad) + kPush2Rest);
        EXPECT_EQ(body["rc"], 102) << bad;
        EXPECT_TRUE(body["data"].is_null()) << bad;
    }

    SampleMarketOptions options = Current(200);
    options.push2PageCap = 40;
    options.push2TrueMarkets = true;
    CurrentClient capped(options);
    ASSERT_TRUE(capped.started());
    const Json page = Push2(capped, std::string("pn=1&pz=100&fs=m:1+t:2") + kPush2Rest);
    EXPECT_EQ(page["data"]["diff"].size(), 40u);
    EXPECT_EQ(page["data"]["diff"][0]["f13"], 1);
}

// Names taken by element and class in page order: the common names, then the list cells.
std::vector<std::string> ConceptNames(const std::string& page) {
    static const std::regex name(
        R"re(<td class="gnName" clid="\d+">\s*([^<]*?)\s*</td>|<td class="gnStockList" (?:cid="\d+"|tag="[^"]*")>(?:<a [^>]*>)?([^<]*)(?:</a>)?</td>)re");
    std::vector<std::string> names;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), name); it != std::sregex_iterator(); ++it)
        names.push_back((*it)[1].matched ? (*it)[1].str() : (*it)[2].str());
    return names;
}

std::string Decoded(const std::string& body, const std::string& charset) {
    return charset == "utf-8" ? body : GbkToUtf8(body);
}

// Today's THS pages hold the stock's texts in the sections clients read, in every layout seen.
TEST(CurrentProfile, ThsPagesCarryTheMarketsTextsInEveryLayout) {
    CurrentClient& c = Shared();
    const std::regex mainBusiness(R"(<td[^>]*><strong[^>]*>主营业务：</strong><(span|a|p)>([^<]*)</\1></td>)");
    const std::regex declared(R"re(charset=([a-z0-9-]+)" />)re");
    std::set<std::string> wrappers;
    std::set<std::string> charsets;
    std::map<std::string, int> layouts;
    for (const SampleStock& s : c.market().stocks()) {
        const httplib::Result company = c.get("/" + s.code + "/company.html");
        ASSERT_TRUE(company);
        ASSERT_EQ(company->status, 200);
        std::smatch m;
        const std::string head = company->body.substr(0, 200);
        const std::string charset = std::regex_search(head, m, declared) ? m[1].str() : "";
        charsets.insert(charset);
        EXPECT_EQ(company->get_header_value("Content-Type"),
                  charset.empty() ? "text/html" : "text/html; charset=" + charset);
        const std::string page = Decoded(company->body, charset);
        const std::size_t detail = page.find("id=\"detail\"");
        ASSERT_NE(detail, std::string::npos);
        EXPECT_NE(page.rfind("主营业务：", detail), std::string::npos);  // the look-alike before it
        const std::string inDetail = page.substr(detail);
        if (s.mainBusiness.empty()) {
            EXPECT_FALSE(std::regex_search(inDetail, m, mainBusiness)) << s.code;
        } else {
            ASSERT_TRUE(std::regex_search(inDetail, m, mainBusiness)) << s.code;
            EXPECT_EQ(m[2].str(), s.mainBusiness);
            wrappers.insert(m[1].str());
        }

        const std::string concepts = Decoded(c.get("/" + s.code + "/concept.html")->body, charset);
        EXPECT_EQ(ConceptNames(concepts), s.concepts) << s.code;
        const std::size_t common = concepts.find("id=\"concept\"");
        ASSERT_NE(common, std::string::npos) << s.code;
        if (s.concepts.empty()) ++layouts["none"];
        if (concepts.find("id=\"other\"") != std::string::npos) ++layouts["other"];
        if (concepts.find("<h2>新兴概念</h2>") != std::string::npos) ++layouts["emerging"];
        if (concepts.find("tag=\"其他概念-") != std::string::npos) ++layouts["tag"];
        const std::size_t tableEnd = concepts.find("</table>", common);
        if (concepts.find("gnStockList\" ", common) < tableEnd) ++layouts["mixed"];
        if (concepts.find("class=\"wider\"") != std::string::npos) ++layouts["wider"];
        if (std::set<std::string>(s.concepts.begin(), s.concepts.end()).size() < s.concepts.size())
            ++layouts["duplicate"];
    }
    EXPECT_EQ(wrappers, (std::set<std::string>{"span", "a", "p"}));
    EXPECT_EQ(charsets, (std::set<std::string>{"gbk", "gb2312", "", "utf-8"}));
    for (const char* layout : {"none", "other", "emerging", "tag", "mixed", "wider", "duplicate"})
        EXPECT_GT(layouts[layout], 0) << layout;
}

struct BanCase {
    const char* name;
    BanPage page;
    int status;
    const char* marker;  // in the decoded body
};

class ThsBans : public testing::TestWithParam<BanCase> {};

// Three pages at full speed, then two refusals, then pages again.
TEST_P(ThsBans, ComeAfterTheRapidRequestsAndLast) {
    SampleMarketOptions options = Current(20);
    options.banAfter = 3;
    options.banLength = 2;
    options.banGapMs = 600000;  // every request here is rapid
    options.banPage = GetParam().page;
    CurrentClient current(options);
    ASSERT_TRUE(current.started());
    std::vector<std::string> seen;
    for (int i = 0; i < 7; ++i) {
        const httplib::Result res = current.get("/600000/company.html");
        ASSERT_TRUE(res);
        const std::string body = GbkToUtf8(res->body);
        if (body.find("id=\"detail\"") != std::string::npos && res->status == 200)
            seen.push_back("page");
        else if (res->status == GetParam().status && body.find(GetParam().marker) != std::string::npos)
            seen.push_back("ban");
        else
            seen.push_back("unexpected " + std::to_string(res->status));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"page", "page", "page", "ban", "ban", "page", "page"}));
    int logged = 0;
    for (const SampleRequest& r : current.market().requests()) logged += r.fault == "ban" ? 1 : 0;
    EXPECT_EQ(logged, 2);
}

INSTANTIATE_TEST_SUITE_P(Pages, ThsBans,
                         testing::Values(BanCase{"Forbidden", BanPage::Forbidden, 403, "<h1>Nginx forbidden.</h1>"},
                                         BanCase{"Captcha", BanPage::Captcha, 200, "验证码"},
                                         BanCase{"Unauthorized", BanPage::Unauthorized, 401, "401"},
                                         BanCase{"TooMany", BanPage::TooMany, 429, "429"}),
                         [](const testing::TestParamInfo<BanCase>& p) { return std::string(p.param.name); });

// A banned EastMoney client sees its connection closed before any answer, on either host.
TEST(CurrentProfile, EastMoneyBanClosesTheConnectionWithoutAnAnswer) {
    SampleMarketOptions options = Current(20);
    options.banAfter = 2;
    options.banLength = 1;
    options.banGapMs = 600000;
    CurrentClient current(options);
    ASSERT_TRUE(current.started());
    const std::string target = Target({"RPT_DMSK_TS_STOCKNEW"}, 1, 5);
    EXPECT_EQ(Json::parse(GetBody(current.market().port(), target))["code"], 0);
    EXPECT_EQ(Json::parse(GetBody(current.market().port(),
                                  std::string("/api/qt/clist/get?pn=1&pz=5&fs=m:0+t:6") + kPush2Rest))["rc"],
              0);

    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(current.market().port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ASSERT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 10000), 1);
    char byte = 0;
    EXPECT_LE(recv(fd, &byte, 1, 0), 0);  // closed (or reset), not one byte of an answer
    close(fd);

    // The ban has run its length and the market still answers.
    EXPECT_EQ(Json::parse(GetBody(current.market().port(), target))["code"], 0);
    // The market logs a closed connection once its handler has returned, which may come after the
    // client saw the close and even after the next answer: wait for that entry, not for a time.
    std::vector<SampleRequest> log = current.market().requests();
    for (int waited = 0; log.size() < 4 && waited < 1000; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        log = current.market().requests();
    }
    ASSERT_EQ(log.size(), 4u);
    const auto banned = std::count_if(
        log.begin(), log.end(), [](const SampleRequest& entry) { return entry.fault == "ban" && entry.status == 0; });
    EXPECT_EQ(banned, 1);
}

// A ban at a fixed point comes once for each source, at its own request count, whatever the pace,
// and never again: THS refuses its 4th and 5th pages, EastMoney closes its 3rd request, counted
// over the datacenter and push2 together.
TEST(CurrentProfile, OneBanPerSourceComesAtItsRequestAndOnlyOnce) {
    SampleMarketOptions options = Current(20);
    options.thsBanAt = 4;
    options.eastMoneyBanAt = 3;
    options.banLength = 2;
    options.banGapMs = 600000;  // every request is rapid: the pace alone must ban nothing
    CurrentClient current(options);
    ASSERT_TRUE(current.started());
    const std::string report = Target({"RPT_DMSK_TS_STOCKNEW"}, 1, 5);
    const std::string push2 = std::string("/api/qt/clist/get?pn=1&pz=5&fs=m:0+t:6") + kPush2Rest;
    std::vector<std::string> ths;
    std::vector<std::string> eastMoney;
    for (int i = 0; i < 12; ++i) {
        const httplib::Result page = current.get("/600000/company.html");
        ths.push_back(!page ? "none" : page->status == 403 ? "ban" : page->status == 200 ? "page" : "other");
        // A fresh client each time: a closed connection must not stand in for the next answer.
        httplib::Client client("127.0.0.1", current.market().port());
        const httplib::Result answer = client.Get(i % 2 == 0 ? report : push2);
        eastMoney.push_back(!answer ? "closed" : answer->status == 200 ? "answer" : "other");
    }
    EXPECT_EQ(ths, (std::vector<std::string>{"page", "page", "page", "ban", "ban", "page", "page", "page", "page",
                                             "page", "page", "page"}));
    EXPECT_EQ(eastMoney, (std::vector<std::string>{"answer", "answer", "closed", "closed", "answer", "answer",
                                                   "answer", "answer", "answer", "answer", "answer", "answer"}));
    std::vector<SampleRequest> log = current.market().requests();
    for (int waited = 0; log.size() < 24 && waited < 1000; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        log = current.market().requests();
    }
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const SampleRequest& e) { return e.fault == "ban"; }), 4);
}

// Busy and rate-limit answers are transient: asked again, the same request soon gets its data.
TEST(CurrentProfile, TransientAnswersComeAtTheirRatesAndPass) {
    SampleMarketOptions options = Current(20);
    options.busyRate = 0.3;
    options.rateLimitRate = 0.3;
    options.push2FailRate = 0.5;
    CurrentClient current(options);
    ASSERT_TRUE(current.started());
    std::map<std::string, int> answers;
    for (int i = 0; i < 80; ++i) {
        const Json body = current.report({"RPT_HOLDERNUMLATEST"}, 1, 5);
        ++answers[std::to_string(body["code"].get<int>()) + " " + body["message"].get<std::string>()];
    }
    EXPECT_EQ(answers["0 ok"] + answers["9701 服务器繁忙"] + answers["9701 请求过于频繁"], 80);
    for (const char* kind : {"0 ok", "9701 服务器繁忙", "9701 请求过于频繁"}) EXPECT_GT(answers[kind], 5) << kind;
    std::map<int, int> statuses;
    for (int i = 0; i < 40; ++i) {
        const httplib::Result res = current.get(std::string("/api/qt/clist/get?pn=1&pz=5&fs=m:0+t:6") + kPush2Rest);
        ASSERT_TRUE(res);
        ++statuses[res->status];
    }
    EXPECT_EQ(statuses[200] + statuses[502], 40);
    EXPECT_GT(statuses[200], 5);
    EXPECT_GT(statuses[502], 5);
}

// A later page now and then answers "no data" once; asked again it gives its rows.
TEST(CurrentProfile, FlakyLaterPagesAnswerEmptyOnce) {
    SampleMarketOptions options = Current(60);
    options.flakyPageRate = 1.0;
    CurrentClient current(options);
    ASSERT_TRUE(current.started());
    const ReportQuery q{"RPT_F10_EH_FREEHOLDERS", "(END_DATE='2026-06-30')", "SECUCODE,HOLDER_RANK", "1,1"};
    EXPECT_EQ(current.report(q, 1, 50)["code"], 0);
    EXPECT_EQ(current.report(q, 1, 50)["code"], 0);
    EXPECT_EQ(current.report(q, 2, 50)["code"], 9201);
    EXPECT_EQ(current.report(q, 2, 50)["code"], 0);
    EXPECT_EQ(current.report(q, 3, 50)["code"], 9201);
}

TEST(CurrentProfile, SettingsPointTheCurrentProfileAtTheMarketWithoutPauses) {
    CurrentClient current(Current(10));
    ASSERT_TRUE(current.started());
    const SettingsResult parsed = ParseSettings(current.market().settingsIni());
    ASSERT_TRUE(parsed) << parsed.error().message;
    const Settings& s = parsed->settings;
    EXPECT_EQ(s.sourceProfile, "current");
    EXPECT_EQ(s.datacenterHost, current.market().host());
    EXPECT_EQ(s.push2Host, current.market().host());
    EXPECT_EQ(s.thsF10Host, current.market().host());
    for (int pause : {s.pauseMilliseconds, s.eastMoneyIntervalMilliseconds, s.eastMoneyRetryMilliseconds,
                      s.eastMoneyCooldownMilliseconds, s.thsIntervalMilliseconds, s.thsBanPauseMilliseconds})
        EXPECT_EQ(pause, 0);
    // The legacy routes are gone, as on the sites.
    const httplib::Result old = current.get("/600000/../ShareholderResearch/ShareholderResearchAjax?code=sh600000");
    ASSERT_TRUE(old);
    EXPECT_EQ(old->status, 404);
}
