#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "current_market.h"
#include "sample_market.h"
#include "web/gbk_codec.h"

namespace {

using Json = nlohmann::ordered_json;

SampleMarketOptions Options(MarketProfile profile, int stocks = 1500) {
    SampleMarketOptions options;
    options.profile = profile;
    options.stocks = stocks;
    options.seed = 23;
    options.date = "2026-10-15";  // the dates below are compared as text
    return options;
}

std::string Encode(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '_' || c == '-' || c == '.') {
            out += c;
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", byte);
            out += hex;
        }
    }
    return out;
}

class Served {
public:
    explicit Served(SampleMarketOptions options) : m_market(std::move(options)) {
        EXPECT_TRUE(m_market.start());
        m_client = std::make_unique<httplib::Client>("127.0.0.1", m_market.port());
    }
    SampleMarket& market() { return m_market; }

    std::string get(const std::string& target) {
        const httplib::Result res = m_client->Get(target);
        return res ? res->body : std::string();
    }
    // Every row of a datacenter report for one filter, one large page.
    std::vector<Json> rows(const std::string& report, const std::string& filter, const std::string& sort = {}) {
        std::string target = "/api/data/v1/get?reportName=" + report + "&columns=ALL&pageSize=2000&pageNumber=1";
        if (!filter.empty()) target += "&filter=" + Encode(filter);
        if (!sort.empty()) target += "&sortColumns=" + sort + "&sortTypes=1";
        const Json body = Json::parse(get(target), nullptr, false);
        std::vector<Json> out;
        if (body.value("code", -1) == 0)
            for (const Json& row : body["result"]["data"]) out.push_back(row);
        return out;
    }

private:
    SampleMarket m_market;
    std::unique_ptr<httplib::Client> m_client;
};

std::string Date(const Json& cell) {
    return cell.get<std::string>().substr(0, 10);
}

const StockChange* ChangeOf(const std::vector<StockChange>& changes, const std::string& code) {
    for (const StockChange& c : changes)
        if (c.code == code) return &c;
    return nullptr;
}

// The concept tags of a THS concept page, in page order.
std::vector<std::string> TagsOf(const std::string& page) {
    static const std::regex tag("tag=\"(.*?)\">(.*?)</a></li>");
    std::vector<std::string> tags;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), tag); it != std::sregex_iterator(); ++it)
        tags.push_back((*it)[1].str());
    return tags;
}

// Everything the legacy pages and document of a stock hold, to tell whether anything moved.
std::string AllOf(const SampleMarket& market, const SampleStock& s) {
    return market.companyPage(s.code) + market.conceptPage(s.code) +
           market.shareholderResearch(s.exchangePrefix + s.code);
}

bool Moved(const StockChange& c) {
    return !c.conceptsAdded.empty() || !c.conceptsRemoved.empty() || !c.mainBusinessChangedOn.empty() ||
           !c.newHolders.empty() || !c.holderCountPeriods.empty();
}

}  // namespace

TEST(MarketDays, DayNIsTheNthWeekdayInTheProfilesCalendar) {
    const struct {
        int day;
        const char* date;
    } cases[] = {{0, "2026-10-15"}, {1, "2026-10-16"}, {2, "2026-10-19"}, {5, "2026-10-22"}, {40, "2026-12-10"}};
    SampleMarket current(Options(MarketProfile::Current, 50));
    SampleMarket legacy(Options(MarketProfile::Legacy, 50));
    for (const auto& c : cases) {
        EXPECT_EQ(current.dateOfDay(c.day), c.date) << c.day;
        EXPECT_EQ(legacy.dateOfDay(c.day), TodaysMarket::legacyDayOf(c.date)) << c.day;
        EXPECT_EQ(TodaysMarket::dayOf(legacy.dateOfDay(c.day)), c.date) << c.day;
    }
    EXPECT_EQ(legacy.dateOfDay(0), "2025-01-15");
}

// The trade date is the latest weekday on or before the date; report periods move by whole
// quarters with it and every other day keeps its distance to it, so a client that asks for
// "today" finds the same market on any date.
TEST(MarketDays, EveryDateFollowsTheTradeDate) {
    const struct {
        const char* date;
        const char* tradeDate;
        const char* complete;  // the legacy figures' period
    } cases[] = {{"2026-10-15", "2026-10-15", "2026-06-30"}, {"2027-01-04", "2027-01-04", "2026-09-30"},
                 {"2027-01-03", "2027-01-01", "2026-09-30"}, {"2027-04-01", "2027-04-01", "2026-12-31"},
                 {"2027-07-15", "2027-07-15", "2027-03-31"}, {"2027-12-31", "2027-12-31", "2027-09-30"}};
    std::vector<std::string> firstAhead;
    for (const auto& c : cases) {
        SampleMarketOptions options = Options(MarketProfile::Current, 300);
        options.date = c.date;
        SampleMarket market(options);
        EXPECT_EQ(market.dateOfDay(0), c.tradeDate) << c.date;
        EXPECT_EQ(TodaysMarket::tradeDate(), c.tradeDate) << c.date;
        EXPECT_EQ(TodaysMarket::periodOf("2024-09-30"), c.complete) << c.date;
        EXPECT_EQ(TodaysMarket::legacyDayOf(c.tradeDate), "2025-01-15") << c.date;
        std::vector<std::string> ahead;
        for (const StockChange& change : market.changes(0, 0)) {
            if (change.nextUnlock) ahead.push_back(change.code + " " + std::to_string(change.nextUnlock->daysAhead));
        }
        EXPECT_FALSE(ahead.empty()) << c.date;
        if (firstAhead.empty()) firstAhead = ahead;
        EXPECT_EQ(ahead, firstAhead) << c.date;  // unlocks keep their distance to the trade date
    }
    TodaysMarket::setTradeDate("2026-10-15");
}

// Day 0 is the market as generated; a day reached by setDay or by the option serves the same
// bytes, and going back serves day 0's again.
TEST(MarketDays, DaysAreReproducibleAndDayZeroIsTheGeneratedMarket) {
    Served moved(Options(MarketProfile::Current, 400));
    SampleMarketOptions third = Options(MarketProfile::Current, 400);
    third.day = 3;
    Served started(third);
    const std::string dayZero = moved.get("/api/data/v1/get?reportName=RPT_F10_EH_FREEHOLDERS&pageSize=2000");
    const std::vector<std::string> targets = {"/api/data/v1/get?reportName=RPT_F10_EH_FREEHOLDERS&pageSize=2000",
                                              "/api/data/v1/get?reportName=RPT_HOLDERNUMLATEST&pageSize=500",
                                              "/api/data/v1/get?reportName=RPT_LIFT_STAGE&pageSize=500",
                                              "/api/data/v1/get?reportName=RPT_DMSK_TS_STOCKNEW&pageSize=500"};
    moved.market().setDay(3);
    EXPECT_EQ(moved.market().day(), 3);
    for (const std::string& target : targets) EXPECT_EQ(moved.get(target), started.get(target)) << target;
    for (const SampleStock& s : started.market().stocks()) {
        ASSERT_EQ(moved.get("/" + s.code + "/concept.html"), started.get("/" + s.code + "/concept.html"));
        ASSERT_EQ(moved.get("/" + s.code + "/company.html"), started.get("/" + s.code + "/company.html"));
    }
    EXPECT_NE(moved.get(targets[0]), dayZero);
    moved.market().setDay(0);
    EXPECT_EQ(moved.get(targets[0]), dayZero);
}

// The showcase stocks on the datacenter over three evenings: each kind of change as the
// change list says, in the reports' own fields and units.
TEST(MarketDays, ShowcaseChangesReachTheDatacenterReports) {
    Served c(Options(MarketProfile::Current));
    SampleMarket& market = c.market();
    ASSERT_EQ(market.showcase().size(), 3u);
    const std::string code = market.showcase().front();
    const std::vector<std::string> dayZeroConcepts = market.findStock(code)->concepts;
    std::int64_t holders = 0;
    for (int day = 1; day <= 3; ++day) {
        market.setDay(day);
        const std::vector<StockChange> changes = market.changes(day - 1, day);
        const StockChange* change = ChangeOf(changes, code);
        ASSERT_NE(change, nullptr) << day;
        const std::string today = market.dateOfDay(day);
        EXPECT_EQ(Date(c.rows("RPT_DMSK_TS_STOCKNEW", "(SECURITY_CODE=\"" + code + "\")").at(0)["TRADE_DATE"]), today);

        // One new holder-count period a day, each lower, 31 days before the day.
        ASSERT_EQ(change->holderCountPeriods.size(), 1u) << day;
        const HolderCountPeriod& period = change->holderCountPeriods.front();
        if (day > 1) {
            EXPECT_EQ(change->holdersBefore, holders);
        }
        EXPECT_LT(period.holders, change->holdersBefore);
        EXPECT_LT(period.changeBasis, 0);
        EXPECT_EQ(TodaysMarket::dayNumberOf(today) - TodaysMarket::dayNumberOf(period.endDate), 31);
        const Json count = c.rows("RPT_HOLDERNUMLATEST", "(SECURITY_CODE=\"" + code + "\")").at(0);
        EXPECT_EQ(Date(count["END_DATE"]), period.endDate);
        EXPECT_EQ(count["HOLDER_NUM"], period.holders);
        EXPECT_EQ(count["PRE_HOLDER_NUM"], change->holdersBefore);
        EXPECT_LE(Date(count["HOLD_NOTICE_DATE"]), today);  // filed by the day it is seen
        EXPECT_DOUBLE_EQ(count["HOLDER_NUM_RATIO"].get<double>(), static_cast<double>(period.changeBasis) / 100);
        holders = period.holders;

        const std::vector<std::string> concepts = market.findStock(code)->concepts;
        if (day == 1) {
            ASSERT_EQ(change->conceptsAdded.size(), 1u);
            EXPECT_EQ(concepts.at(1), change->conceptsAdded.front());
            EXPECT_EQ(change->conceptsRemoved, std::vector<std::string>{dayZeroConcepts.back()});
        } else if (day == 3) {
            ASSERT_EQ(change->conceptsAdded.size(), 1u);
            EXPECT_EQ(concepts.at(0), change->conceptsAdded.front());
            EXPECT_TRUE(change->conceptsRemoved.empty());
        } else {
            EXPECT_TRUE(change->conceptsAdded.empty() && change->conceptsRemoved.empty());
        }

        const std::string secucode = code + (code[0] == '6' ? ".SH" : code[0] == '9' ? ".BJ" : ".SZ");
        std::vector<std::string> marked;
        for (const Json& row :
             c.rows("RPT_F10_EH_FREEHOLDERS", "(SECUCODE=\"" + secucode + "\")", "END_DATE,HOLDER_RANK")) {
            if (row["IS_MAX_REPORTDATE"] == "1" && row["HOLD_NUM_CHANGE"] == "新进") {
                EXPECT_EQ(row["HOLDNUM_CHANGE_NAME"], "新进");
                EXPECT_EQ(row["XZCHANGE"], row["HOLD_NUM"]);
                marked.push_back(row["HOLDER_NAME"]);
            }
        }
        if (day == 2) {
            ASSERT_EQ(change->newHolders.size(), 1u);
            EXPECT_NE(std::find(marked.begin(), marked.end(), change->newHolders.front()), marked.end());
        } else {
            EXPECT_TRUE(change->newHolders.empty());
        }
        EXPECT_EQ(change->mainBusinessChangedOn, day == 3 ? today : "");
    }

    // The unlock announced on day 2 is 10 days ahead on day 3, the first row from that day on.
    const std::vector<StockChange> threeDays = market.changes(0, 3);
    const StockChange* change = ChangeOf(threeDays, code);
    ASSERT_TRUE(change && change->nextUnlock);
    EXPECT_EQ(change->nextUnlock->daysAhead, 10);
    const std::vector<Json> lifts = c.rows(
        "RPT_LIFT_STAGE", "(SECURITY_CODE=\"" + code + "\")(FREE_DATE>='" + market.dateOfDay(3) + "')", "FREE_DATE");
    ASSERT_FALSE(lifts.empty());
    EXPECT_EQ(Date(lifts.front()["FREE_DATE"]), change->nextUnlock->date);
    EXPECT_NEAR(lifts.front()["FREE_RATIO"].get<double>(), std::stod(change->nextUnlock->ratio) / 100, 1e-9);
    // Over the three days together: every kind at once, the periods oldest first.
    EXPECT_EQ(change->conceptsAdded.size(), 2u);
    EXPECT_EQ(change->conceptsAdded.front(), market.findStock(code)->concepts.front());  // page order
    EXPECT_EQ(change->holderCountPeriods.size(), 3u);
    EXPECT_LT(change->holderCountPeriods.front().endDate, change->holderCountPeriods.back().endDate);
    EXPECT_EQ(change->mainBusiness, market.findStock(code)->mainBusiness);
}

// The legacy forms carry the same changes: F10 gdrs, sdltgd and xsjj and the THS pages in GBK.
TEST(MarketDays, ShowcaseChangesReachTheF10DocumentAndThsPages) {
    Served c(Options(MarketProfile::Legacy));
    SampleMarket& market = c.market();
    ASSERT_FALSE(market.showcase().empty());
    const std::string code = market.showcase().front();
    const std::string prefix = market.findStock(code)->exchangePrefix;
    const std::string dayZeroPage = GbkToUtf8(c.get("/" + code + "/concept.html"));
    market.setDay(3);
    const std::vector<StockChange> threeDays = market.changes(0, 3);
    const StockChange* change = ChangeOf(threeDays, code);
    ASSERT_NE(change, nullptr);

    const Json doc = Json::parse(c.get("/PC_HSF10/ShareholderResearch/ShareholderResearchAjax?code=" + prefix + code));
    ASSERT_EQ(change->holderCountPeriods.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const Json& period = doc["gdrs"][2 - i];
        EXPECT_EQ(period["rq"], change->holderCountPeriods[i].endDate);
        EXPECT_EQ(TodaysMarket::dayNumberOf(market.dateOfDay(static_cast<int>(i) + 1)) -
                      TodaysMarket::dayNumberOf(period["rq"]),
                  31);
    }
    ASSERT_EQ(change->newHolders.size(), 1u);
    int marked = 0;
    for (const Json& h : doc["sdltgd"][0]["sdltgd"])
        marked += h["gdmc"] == change->newHolders.front() && h["zj"] == "新进" && h["bdbl"] == "--";
    EXPECT_EQ(marked, 1);
    for (const Json& h : doc["sdltgd"][1]["sdltgd"]) EXPECT_NE(h["gdmc"], change->newHolders.front());
    ASSERT_TRUE(change->nextUnlock);
    EXPECT_EQ(doc["xsjj"].at(0)["jjsj"], change->nextUnlock->date);
    EXPECT_EQ(doc["xsjj"].at(0)["jjsl"], change->nextUnlock->shares);

    const std::string page = GbkToUtf8(c.get("/" + code + "/concept.html"));
    const std::string company = GbkToUtf8(c.get("/" + code + "/company.html"));
    EXPECT_NE(company.find(change->mainBusiness), std::string::npos);
    // The day-3 concept first, the day-1 one after day 0's first, day 0's last gone.
    ASSERT_EQ(change->conceptsAdded.size(), 2u);
    ASSERT_EQ(change->conceptsRemoved.size(), 1u);
    std::vector<std::string> expected = TagsOf(dayZeroPage);
    std::erase(expected, change->conceptsRemoved[0]);
    expected.insert(expected.begin() + 1, change->conceptsAdded[1]);
    expected.insert(expected.begin(), change->conceptsAdded[0]);
    EXPECT_EQ(TagsOf(page), expected);
}

// A few percent of the market moves a day, deterministically; a stock the list does not name
// serves exactly what it served the day before, and unlocks come within 30 days as days pass.
TEST(MarketDays, FewStocksMoveADayAndTheOthersServeTheSameBytes) {
    SampleMarket market(Options(MarketProfile::Legacy, 2000));
    std::map<std::string, std::string> before;
    for (const SampleStock& s : market.stocks()) before[s.code] = AllOf(market, s);
    const std::vector<StockChange> dayOne = market.changes(0, 1);
    market.setDay(1);
    int moved = 0;
    for (const SampleStock& s : market.stocks()) {
        const StockChange* change = ChangeOf(dayOne, s.code);
        const bool listed = change != nullptr && Moved(*change);
        moved += listed;
        EXPECT_EQ(AllOf(market, s) != before[s.code], listed) << s.code;
    }
    EXPECT_GE(moved, 20);   // 1%
    EXPECT_LE(moved, 200);  // 10%

    // An unlock more than 30 days ahead on day 0 comes within them later, on the same date.
    const std::vector<StockChange> dayZero = market.changes(0, 0);
    int approached = 0;
    for (const StockChange& later : market.changes(20, 21)) {
        const StockChange* earlier = ChangeOf(dayZero, later.code);
        if (!later.nextUnlock || (earlier != nullptr && earlier->nextUnlock)) continue;
        EXPECT_LE(later.nextUnlock->daysAhead, 30);
        EXPECT_GE(TodaysMarket::dayNumberOf(later.nextUnlock->date) - TodaysMarket::dayNumberOf(market.dateOfDay(0)),
                  31);
        ++approached;
    }
    EXPECT_GT(approached, 0);
}
