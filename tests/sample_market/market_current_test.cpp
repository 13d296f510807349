#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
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

class CurrentMarket {
public:
    explicit CurrentMarket(SampleMarketOptions options) : m_market(std::move(options)) {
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

int CountOf(const std::vector<SampleStock>& stocks, std::size_t (*count)(const SampleStock&)) {
    int total = 0;
    for (const SampleStock& s : stocks) total += static_cast<int>(count(s));
    return total;
}

std::string Plain(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), ','), text.end());
    return text;
}

// "12.34%" as the number 12.34.
double Percent(const std::string& text) {
    return std::stod(text.substr(0, text.size() - 1));
}

// "1.23亿" as 123000000.
double Abbreviated(const std::string& text) {
    const double n = std::stod(text);
    return text.ends_with("亿") ? n * 1e8 : text.ends_with("万") ? n * 1e4 : n;
}

}  // namespace

// The stock universe of today's sources must be the one the legacy list gives, and the cost
// fields the same values in today's forms.
TEST(CurrentProfile, ListsTheLegacyStocksWithTheirCostFields) {
    SampleMarketOptions legacyOptions = Current(240);
    legacyOptions.profile = MarketProfile::Legacy;
    SampleMarket legacy(legacyOptions);
    ASSERT_TRUE(legacy.start());
    CurrentMarket current(Current(240));
    ASSERT_TRUE(current.started());

    const Json list = Json::parse(GetBody(legacy.port(), "/em_mutisvcexpandinterface/api/js/get?type=QGQP_LB&token=" +
                                                             std::string(legacyOptions.dataApiToken) + "&p=1&ps=240"));
    const std::vector<Json> rows = current.allPages({"RPT_DMSK_TS_STOCKNEW"}, 50);
    ASSERT_EQ(list.size(), 240u);
    ASSERT_EQ(rows.size(), list.size());
    const std::pair<const char*, const char*> fields[] = {
        {"TotalScore", "TOTALSCORE"}, {"JGCYD", "ORG_PARTICIPATE"},     {"JGCYDType", "PARTICIPATE_TYPE_CN"},
        {"ZLCB", "PRIME_COST"},       {"ZLCB20R", "PRIME_COST_20DAYS"}, {"ZLCB60R", "PRIME_COST_60DAYS"}};
    std::set<std::string> forms;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Json& old = list[i];
        const Json& now = rows[i];
        ASSERT_EQ(now["SECURITY_CODE"], old["Code"]) << i;
        EXPECT_EQ(now["SECURITY_NAME_ABBR"], old["Name"]);
        const std::string prefix = legacy.stocks()[i].exchangePrefix;
        EXPECT_EQ(now["SECUCODE"], old["Code"].get<std::string>() + (prefix == "sh"   ? ".SH"
                                                                     : prefix == "sz" ? ".SZ"
                                                                                      : ".BJ"));
        for (const auto& [oldKey, newKey] : fields) {
            ASSERT_TRUE(now.contains(newKey)) << newKey;
            if (!old.contains(oldKey)) {
                EXPECT_TRUE(now[newKey].is_null()) << old["Code"] << newKey;
                forms.insert("null");
            } else if (old[oldKey] == "") {
                EXPECT_EQ(now[newKey], "-") << old["Code"] << newKey;
                forms.insert("-");
            } else if (old[oldKey].is_string() && std::string(newKey) != "PARTICIPATE_TYPE_CN") {
                // The legacy list wrote some scores as strings; today's writes numbers.
                ASSERT_TRUE(now[newKey].is_number()) << old["Code"] << newKey;
                EXPECT_DOUBLE_EQ(now[newKey].get<double>(), std::stod(old[oldKey].get<std::string>()));
                forms.insert("text score");
            } else {
                EXPECT_EQ(now[newKey], old[oldKey]) << old["Code"] << newKey;
            }
        }
    }
    EXPECT_EQ(forms, (std::set<std::string>{"null", "-", "text score"}));
}

struct PagingCase {
    const char* name;
    ReportQuery query;
    std::size_t (*expectedRows)(const SampleStock&);
};

class ReportPaging : public testing::TestWithParam<PagingCase> {};

// Pages of an odd size, sorted as clients ask, must hold every row of the report once.
TEST_P(ReportPaging, CoversEveryRowExactlyOnceInOrder) {
    const PagingCase& c = GetParam();
    CurrentMarket current(Current(160));
    ASSERT_TRUE(current.started());
    const std::vector<Json> paged = current.allPages(c.query, 37);
    const Json whole = current.report(c.query, 1, 5000);
    ASSERT_EQ(whole["code"], 0) << whole.dump();
    ASSERT_EQ(whole["result"]["pages"], 1);
    const int expected = CountOf(current.market().stocks(), c.expectedRows);
    EXPECT_EQ(whole["result"]["count"], expected);
    ASSERT_EQ(paged.size(), static_cast<std::size_t>(expected));
    std::set<std::string> distinct;
    for (std::size_t i = 0; i < paged.size(); ++i) {
        EXPECT_EQ(paged[i], whole["result"]["data"][i]) << i;
        distinct.insert(paged[i].dump());
    }
    EXPECT_EQ(distinct.size(), paged.size());
    const int pages = (expected + 36) / 37;
    EXPECT_EQ(current.report(c.query, pages + 1, 37)["code"], 9201);

    // The sort keys hold across page boundaries.
    const std::vector<std::string> keys = [&] {
        std::vector<std::string> k;
        std::stringstream in(c.query.sortColumns);
        for (std::string item; std::getline(in, item, ',');) k.push_back(item);
        return k;
    }();
    const std::vector<std::string> types = [&] {
        std::vector<std::string> t;
        std::stringstream in(c.query.sortTypes);
        for (std::string item; std::getline(in, item, ',');) t.push_back(item);
        return t;
    }();
    for (std::size_t i = 1; i < paged.size(); ++i) {
        for (std::size_t k = 0; k < keys.size(); ++k) {
            const Json& a = paged[i - 1][keys[k]];
            const Json& b = paged[i][keys[k]];
            if (a == b) continue;
            EXPECT_TRUE(types[k] == "-1" ? b < a : a < b) << i << " " << keys[k];
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Reports, ReportPaging,
    testing::Values(PagingCase{"StockNew",
                               {"RPT_DMSK_TS_STOCKNEW", "", "SECURITY_CODE", "1"},
                               [](const SampleStock&) { return std::size_t{1}; }},
                    PagingCase{"FreeHolders",
                               {"RPT_F10_EH_FREEHOLDERS", "(END_DATE='2024-09-30')",
                                "UPDATE_DATE,SECURITY_CODE,HOLDER_RANK", "-1,1,1"},
                               [](const SampleStock& s) { return s.holders.size(); }},
                    PagingCase{"LiftStage",
                               {"RPT_LIFT_STAGE", "(FREE_DATE>='2024-09-30')", "FREE_DATE,SECURITY_CODE", "1,1"},
                               [](const SampleStock& s) { return s.unlocks.size(); }},
                    PagingCase{
                        "OrgHold",
                        {"RPT_MAIN_ORGHOLD", "(ORG_TYPE=\"00\")(REPORT_DATE='2024-09-30')", "SECURITY_CODE", "1"},
                        [](const SampleStock& s) { return std::size_t{s.holdings.empty() ? 0u : 1u}; }},
                    PagingCase{"HolderNum",
                               {"RPT_HOLDERNUMLATEST", "", "HOLD_NOTICE_DATE,SECURITY_CODE", "-1,-1"},
                               [](const SampleStock& s) { return std::size_t{s.holderCounts.empty() ? 0u : 1u}; }}),
    [](const testing::TestParamInfo<PagingCase>& p) { return std::string(p.param.name); });

struct AnswerCase {
    const char* name;
    ReportQuery query;
    int code;
    int count;  // rows expected with code 0; -1 when not checked
};

class ReportAnswers : public testing::TestWithParam<AnswerCase> {};

TEST_P(ReportAnswers, GiveTheSitesCodes) {
    const AnswerCase& c = GetParam();
    static CurrentMarket* current = [] {
        auto* m = new CurrentMarket(Current(160));
        return m;
    }();
    ASSERT_TRUE(current->started());
    const Json body = current->report(c.query, 1, 500);
    ASSERT_TRUE(body.is_object());
    EXPECT_EQ(body["code"], c.code) << body.dump();
    EXPECT_EQ(body["success"], c.code == 0);
    if (c.code != 0) {
        EXPECT_TRUE(body["result"].is_null());
    }
    if (c.code == 0 && c.count >= 0) {
        EXPECT_EQ(body["result"]["count"], c.count);
    }
    if (c.code == 9201) {
        EXPECT_EQ(body["message"], "返回数据为空");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Filters, ReportAnswers,
    testing::Values(
        AnswerCase{"OneStock", {"RPT_DMSK_TS_STOCKNEW", "(SECURITY_CODE=\"600000\")"}, 0, 1},
        AnswerCase{"ListOfStocks", {"RPT_DMSK_TS_STOCKNEW", "(SECURITY_CODE in (\"600000\",\"000001\"))"}, 0, 2},
        AnswerCase{"BySecucode", {"RPT_DMSK_TS_STOCKNEW", "(SECUCODE=\"000001.SZ\")"}, 0, 1},
        AnswerCase{"UnknownStock", {"RPT_HOLDERNUMLATEST", "(SECURITY_CODE=\"999999\")"}, 9201, -1},
        AnswerCase{"PeriodWithoutData", {"RPT_F10_EH_FREEHOLDERS", "(END_DATE='2023-12-31')"}, 9201, -1},
        AnswerCase{"NoUnlocksThatLate", {"RPT_LIFT_STAGE", "(FREE_DATE>='2099-01-01')"}, 9201, -1},
        AnswerCase{"UnlocksBeforeADay", {"RPT_LIFT_STAGE", "(FREE_DATE<'2024-10-08')"}, 9201, -1},
        AnswerCase{"IncompletePeriod", {"RPT_MAIN_ORGHOLD", "(ORG_TYPE=\"00\")(IS_COMPLETE=\"0\")"}, 0, -1},
        AnswerCase{"UnknownReport", {"RPT_NO_SUCH_REPORT"}, 9501, -1},
        AnswerCase{"UnknownFilterField", {"RPT_LIFT_STAGE", "(LIFT_DATE>='2024-09-30')"}, 9501, -1},
        AnswerCase{"UnknownSortColumn", {"RPT_HOLDERNUMLATEST", "", "NOTICE_DATE", "-1"}, 9501, -1},
        AnswerCase{"UnknownColumn", {"RPT_HOLDERNUMLATEST", "", "", "", "SECURITY_CODE,HOLDER_COUNT"}, 9501, -1},
        AnswerCase{"UnclosedFilter", {"RPT_HOLDERNUMLATEST", "(SECURITY_CODE=\"600000\""}, 9501, -1}),
    [](const testing::TestParamInfo<AnswerCase>& p) { return std::string(p.param.name); });

// Holders, unlocks and holder counts in today's units carry the figures of the legacy F10
// document of the same stock.
TEST(CurrentProfile, ReportsCarryTheLegacyFiguresInTodaysUnits) {
    CurrentMarket current(Current(120));
    ASSERT_TRUE(current.started());
    const SampleMarket& market = current.market();
    std::map<std::string, std::vector<Json>> holders;
    for (const Json& row : current.allPages({"RPT_F10_EH_FREEHOLDERS", "(END_DATE='2024-09-30')"}, 500))
        holders[row["SECURITY_CODE"]].push_back(row);
    std::map<std::string, std::vector<Json>> unlocks;
    for (const Json& row : current.allPages({"RPT_LIFT_STAGE", "", "FREE_DATE", "1"}, 500))
        unlocks[row["SECURITY_CODE"]].push_back(row);
    std::map<std::string, Json> counts;
    for (const Json& row : current.allPages({"RPT_HOLDERNUMLATEST"}, 500)) counts[row["SECURITY_CODE"]] = row;

    int dashes = 0;
    for (const SampleStock& s : market.stocks()) {
        const std::vector<Json>& h = holders[s.code];
        ASSERT_EQ(h.size(), s.holders.size()) << s.code;
        for (std::size_t i = 0; i < h.size(); ++i) {
            EXPECT_EQ(h[i]["HOLDER_RANK"], i + 1);
            EXPECT_EQ(h[i]["HOLDER_NAME"], s.holders[i].gdmc);
            EXPECT_EQ(std::to_string(h[i]["HOLD_NUM"].get<std::int64_t>()), Plain(s.holders[i].cgs));
            EXPECT_DOUBLE_EQ(h[i]["FREE_HOLDNUM_RATIO"].get<double>(), Percent(s.holders[i].zltgbcgbl));
            EXPECT_EQ(h[i]["HOLD_CHANGE"], Plain(s.holders[i].zj));
        }
        const std::vector<Json>& u = unlocks[s.code];
        ASSERT_EQ(u.size(), s.unlocks.size()) << s.code;
        for (std::size_t i = 0; i < u.size(); ++i) {
            EXPECT_EQ(u[i]["FREE_DATE"], s.unlocks[i].jjsj + " 00:00:00");
            EXPECT_EQ(u[i]["FREE_SHARES_TYPE"], s.unlocks[i].gplx);
            // Shares in 万股, the ratio a fraction.
            if (s.unlocks[i].jjsl.empty()) {
                EXPECT_EQ(u[i]["CURRENT_FREE_SHARES"], "-");
                ++dashes;
            } else {
                EXPECT_NEAR(u[i]["CURRENT_FREE_SHARES"].get<double>() * 1e4, Abbreviated(s.unlocks[i].jjsl), 1.0);
            }
            EXPECT_NEAR(u[i]["FREE_RATIO"].get<double>() * 100, Percent(s.unlocks[i].jjgzltgbbl), 1e-9);
        }
        ASSERT_EQ(counts.contains(s.code), !s.holderCounts.empty()) << s.code;
        if (!s.holderCounts.empty()) {
            EXPECT_EQ(counts[s.code]["END_DATE"], s.holderCounts[0].rq + " 00:00:00");
            EXPECT_DOUBLE_EQ(counts[s.code]["HOLDER_NUM"].get<double>(), Abbreviated(s.holderCounts[0].gdrs));
        }
    }
    EXPECT_GT(dashes, 0);
}

TEST(CurrentProfile, ThsPagesCarryTheMarketsTextsInTodaysMarkup) {
    CurrentMarket current(Current(200));
    ASSERT_TRUE(current.started());
    const std::regex mainBusiness(R"(<td[^>]*><strong[^>]*>主营业务：</strong><(span|a|p)>([^<]*)</\1></td>)");
    const std::regex conceptName(R"re(<td class="gnName" clid="\d+">\s*([^<]*?)\s*</td>)re");
    std::set<std::string> wrappers;
    for (const SampleStock& s : current.market().stocks()) {
        const httplib::Result company = current.get("/" + s.code + "/company.html");
        ASSERT_TRUE(company);
        ASSERT_EQ(company->status, 200);
        EXPECT_EQ(company->body, current.market().currentCompanyPage(s.code));
        const std::string page = GbkToUtf8(company->body);
        EXPECT_NE(page.find("id=\"detail\""), std::string::npos);
        std::smatch m;
        if (s.mainBusiness.empty()) {
            EXPECT_FALSE(std::regex_search(page, m, mainBusiness)) << s.code;
        } else {
            ASSERT_TRUE(std::regex_search(page, m, mainBusiness)) << s.code;
            EXPECT_EQ(m[2].str(), s.mainBusiness);
            wrappers.insert(m[1].str());
        }
        const std::string concepts = GbkToUtf8(current.get("/" + s.code + "/concept.html")->body);
        std::vector<std::string> names;
        for (auto it = std::sregex_iterator(concepts.begin(), concepts.end(), conceptName);
             it != std::sregex_iterator(); ++it)
            names.push_back((*it)[1].str());
        EXPECT_EQ(names, s.concepts) << s.code;
    }
    EXPECT_EQ(wrappers, (std::set<std::string>{"span", "a", "p"}));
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
    CurrentMarket current(options);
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
                                         BanCase{"Captcha", BanPage::Captcha, 200, "验证码"}),
                         [](const testing::TestParamInfo<BanCase>& p) { return std::string(p.param.name); });

// A banned datacenter client sees its connection closed before any answer.
TEST(CurrentProfile, DatacenterBanClosesTheConnectionWithoutAnAnswer) {
    SampleMarketOptions options = Current(20);
    options.banAfter = 2;
    options.banLength = 1;
    options.banGapMs = 600000;
    CurrentMarket current(options);
    ASSERT_TRUE(current.started());
    const std::string target = Target({"RPT_DMSK_TS_STOCKNEW"}, 1, 5);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(Json::parse(GetBody(current.market().port(), target))["code"], 0);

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
    const std::vector<SampleRequest> log = current.market().requests();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[2].fault, "ban");
    EXPECT_EQ(log[2].status, 0);
}

// Busy answers are transient: asked again, the same request soon gets its data.
TEST(CurrentProfile, BusyAnswersComeAtTheirRateAndPass) {
    SampleMarketOptions options = Current(20);
    options.busyRate = 0.5;
    CurrentMarket current(options);
    ASSERT_TRUE(current.started());
    std::map<int, int> codes;
    for (int i = 0; i < 60; ++i) ++codes[current.report({"RPT_HOLDERNUMLATEST"}, 1, 5)["code"].get<int>()];
    EXPECT_EQ(codes[0] + codes[9701], 60);
    EXPECT_GT(codes[0], 10);
    EXPECT_GT(codes[9701], 10);
    int logged = 0;
    for (const SampleRequest& r : current.market().requests()) logged += r.fault == "busy" ? 1 : 0;
    EXPECT_EQ(logged, codes[9701]);
}

TEST(CurrentProfile, SettingsPointTheCurrentProfileAtTheMarketWithoutPauses) {
    CurrentMarket current(Current(10));
    ASSERT_TRUE(current.started());
    const SettingsResult parsed = ParseSettings(current.market().settingsIni());
    ASSERT_TRUE(parsed.ok) << parsed.error;
    const Settings& s = parsed.settings;
    EXPECT_EQ(s.sourceProfile, "current");
    EXPECT_EQ(s.datacenterHost, current.market().host());
    EXPECT_EQ(s.thsF10Host, current.market().host());
    for (int pause : {s.pauseMilliseconds, s.eastMoneyIntervalMilliseconds, s.eastMoneyRetryMilliseconds,
                      s.eastMoneyCooldownMilliseconds, s.thsIntervalMilliseconds, s.thsBanPauseMilliseconds})
        EXPECT_EQ(pause, 0);
    // The legacy routes are gone, as on the sites.
    const httplib::Result old = current.get("/600000/../ShareholderResearch/ShareholderResearchAjax?code=sh600000");
    ASSERT_TRUE(old);
    EXPECT_EQ(old->status, 404);
}
