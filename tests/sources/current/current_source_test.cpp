#include "sources/current/current_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "fake_sites.h"
#include "support/typed_ask.h"
#include "web/gbk_codec.h"

namespace {

using fake::Json;

Json HolderRow(const std::string& code, int rank, const std::string& period, double shares, const Json& change) {
    const std::string suffix = code[0] == '6' ? ".SH" : ".SZ";
    return Json{{"SECUCODE", code + suffix},
                {"SECURITY_CODE", code},
                {"END_DATE", period + " 00:00:00"},
                {"HOLDER_RANK", rank},
                {"HOLDER_NAME", "股东" + std::to_string(rank)},
                {"HOLD_NUM", shares},
                {"FREE_HOLDNUM_RATIO", 12.3149},
                {"HOLD_NUM_CHANGE", change},
                {"XZCHANGE", nullptr},
                {"HOLDNUM_CHANGE_NAME", "-"},
                {"IS_MAX_REPORTDATE", "1"}};
}

Json OrgHold(const std::string& code, const std::string& period, const std::string& type, int institutions) {
    return Json{{"SECUCODE", code + ".SZ"},
                {"SECURITY_CODE", code},
                {"REPORT_DATE", period + " 00:00:00"},
                {"ORG_TYPE", type},
                {"ORG_TYPE_NAME", "合计"},
                {"HOULD_NUM", institutions},
                {"TOTAL_SHARES", 264000000.0},
                {"HOLD_VALUE", 1e9},
                {"FREESHARES_RATIO", 25.2711},
                {"TOTALSHARES_RATIO", 32.1449}};
}

class CurrentSourceTest : public testing::Test {
protected:
    void SetUp() override {
        auto& list = sites.reports["RPT_DMSK_TS_STOCKNEW"];
        list.push_back(fake::StockNewRow("000001", "平安银行", "2"));
        list.push_back(fake::StockNewRow("000001", "平安银行", "1"));
        list.back()["TRADE_DATE"] = "2026-12-18 00:00:00";  // an older day of the same stock
        list.push_back(fake::StockNewRow("300750", "宁德时代", "0"));
        list.push_back(fake::StockNewRow("600000", "浦发银行", "7"));
        list.back()["PRIME_COST"] = "-";
        sites.beijing = {fake::BeijingRow("920001", "北证一号"), fake::BeijingRow("920002", "北证二号")};

        auto& holders = sites.reports["RPT_F10_EH_FREEHOLDERS"];
        // 09-30 is still being filed: one company so far.
        holders.push_back(HolderRow("600000", 1, "2026-09-30", 1e6, "不变"));
        for (const char* period : {"2026-06-30", "2026-03-31"}) {
            holders.push_back(HolderRow("000001", 1, period, 128454900, "不变"));
            holders.push_back(HolderRow("000001", 2, period, 50000, "新进"));
            holders.push_back(HolderRow("000001", 3, period, 2469134, "+1,234,567"));
            holders.push_back(HolderRow("000001", 4, period, 1000000, -250000));
            holders.push_back(HolderRow("300750", 1, period, 1000000, nullptr));
        }
        sites.reports["RPT_LIFT_STAGE"] = {Json{{"SECURITY_CODE", "000001"},
                                                {"FREE_DATE", "2026-01-05 00:00:00"},
                                                {"CURRENT_FREE_SHARES", 1.0},
                                                {"FREE_RATIO", 0.5},
                                                {"FREE_SHARES_TYPE", "旧的"}},
                                           Json{{"SECURITY_CODE", "000001"},
                                                {"FREE_DATE", "2027-01-13 00:00:00"},
                                                {"CURRENT_FREE_SHARES", 36500.0},
                                                {"ABLE_FREE_SHARES", 40000.0},
                                                {"FREE_RATIO", 0.192},
                                                {"FREE_SHARES_TYPE", "首发原股东限售股份"}},
                                           Json{{"SECURITY_CODE", "000001"},
                                                {"FREE_DATE", "2027-06-01 00:00:00"},
                                                {"CURRENT_FREE_SHARES", 2.0},
                                                {"FREE_RATIO", 0.01},
                                                {"FREE_SHARES_TYPE", "later"}}};
        auto& orgs = sites.reports["RPT_MAIN_ORGHOLD"];
        // Q3 lists top-ten holdings only: 2 against last Q3's 3 is complete; Q2 had 5.
        for (const char* code : {"000001", "300750"}) orgs.push_back(OrgHold(code, "2026-09-30", "00", 416));
        orgs.push_back(OrgHold("000001", "2026-09-30", "01", 9));
        for (const char* code : {"000001", "300750", "600000", "000002", "000004"}) {
            orgs.push_back(OrgHold(code, "2026-06-30", "00", 500));
        }
        for (const char* code : {"000001", "300750", "600000"}) orgs.push_back(OrgHold(code, "2025-09-30", "00", 300));
        sites.reports["RPT_HOLDERNUMLATEST"] = {Json{{"SECURITY_CODE", "000001"},
                                                     {"END_DATE", "2026-09-30 00:00:00"},
                                                     {"HOLDER_NUM", 456543},
                                                     {"AVG_HOLD_NUM", 42811.6},
                                                     {"AVG_MARKET_CAP", 479490.3},
                                                     // The period's own price, not the quotient above.
                                                     {"CLOSE_PRICE", 11.37},
                                                     {"HOLD_NOTICE_DATE", "2026-10-20"}},
                                                Json{{"SECURITY_CODE", "000001"},
                                                     {"END_DATE", "2026-06-30 00:00:00"},
                                                     {"HOLDER_NUM", 1},
                                                     {"AVG_HOLD_NUM", 1},
                                                     {"AVG_MARKET_CAP", 1},
                                                     {"CLOSE_PRICE", 1},
                                                     {"HOLD_NOTICE_DATE", "2026-08-20"}}};
    }

    UniverseStock stock(const std::string& code) const { return UniverseStock{code, {}, {}}; }

    fake::Sites sites;
    std::atomic<bool> stop{false};
    CurrentSource source{sites.settings(), &stop, "2026-12-22"};
};

TEST_F(CurrentSourceTest, TheUniverseIsTheStockListWithBeijingOnce) {
    const Sourced<Universe> universe = source.universe(UniverseKind::QuoteList);
    ASSERT_TRUE(universe.ok()) << universe.message;
    std::vector<std::string> cells;
    for (const UniverseStock& s : universe.value.stocks) cells.push_back(s.marketFlag + "|" + s.code);
    EXPECT_EQ(cells, (std::vector<std::string>{"0|000001", "0|300750", "1|600000", "2|920001", "2|920002"}));
    EXPECT_EQ(universe.value.stocks.front().name, Gbk("平安银行"));
    EXPECT_EQ(universe.value.totalText, "5");
    EXPECT_EQ(universe.value.total, 5);
    const int requests = source.requestCount();
    EXPECT_TRUE(source.universe(UniverseKind::DataApiList).ok());
    EXPECT_EQ(source.requestCount(), requests);  // kept for the run
}

TEST_F(CurrentSourceTest, TheCostListMapsEveryField) {
    const Sourced<CostList> list = source.costList();
    ASSERT_TRUE(list.ok()) << list.message;
    // Beijing is not in the report: it has no cost records, so not in this list.
    ASSERT_EQ(list.value.universe.stocks.size(), 3u);
    ASSERT_EQ(list.value.records.size(), 3u);
    const CostRecord& first = list.value.records[0];
    EXPECT_EQ(first.totalScore, "86.8");
    EXPECT_DOUBLE_EQ(first.orgParticipation, 0.3662);
    EXPECT_EQ(first.controlClass, Gbk("中度控盘"));  // the newest day's row
    EXPECT_DOUBLE_EQ(first.cost1, 8.0866);
    EXPECT_DOUBLE_EQ(first.cost60, 8.29);
    EXPECT_EQ(list.value.records[1].controlClass, Gbk("不控盘"));
    EXPECT_EQ(list.value.records[2].controlClass, "7");  // an unknown code writes itself
    EXPECT_EQ(list.value.records[2].cost1, 0);           // "-" is no value
    EXPECT_EQ(list.value.universe.totalText, "3");
    EXPECT_TRUE(sites.server.requestsTo("/api/qt/clist/get").empty());  // Beijing is asked only for a universe
}

TEST_F(CurrentSourceTest, HoldersComeFromTheNewestPeriodMostOfTheMarketFiled) {
    const Sourced<std::vector<Holder>> holders = TypedAsk<std::vector<Holder>>(source, stock("000001"));
    ASSERT_TRUE(holders.ok()) << holders.message;
    EXPECT_EQ(source.holdersPeriod(), "2026-06-30");
    ASSERT_EQ(holders.value.size(), 4u);
    EXPECT_EQ(holders.value[0].name, Gbk("股东1"));
    EXPECT_DOUBLE_EQ(holders.value[0].sharesWan, 12845.49);
    EXPECT_EQ(holders.value[0].change, HolderChangeKind::Unchanged);
    EXPECT_EQ(holders.value[0].changeRatio, "--");
    EXPECT_EQ(holders.value[0].ratio, "12.31%");
    EXPECT_EQ(holders.value[0].periodEnd, "2026-06-30");
    EXPECT_EQ(holders.value[1].change, HolderChangeKind::New);
    EXPECT_EQ(holders.value[2].change, HolderChangeKind::Increase);
    EXPECT_DOUBLE_EQ(holders.value[2].changeWan, 123.46);
    EXPECT_EQ(holders.value[2].changeRatio, "100.00%");  // against the 1,234,567 held before
    EXPECT_EQ(holders.value[3].change, HolderChangeKind::Decrease);
    EXPECT_DOUBLE_EQ(holders.value[3].changeWan, -25);
    EXPECT_EQ(holders.value[3].changeRatio, "-20.00%");
    EXPECT_EQ(TypedAsk<std::vector<Holder>>(source, stock("300750")).value.at(0).change, HolderChangeKind::None);
    // 600000 filed only for the period not chosen.
    EXPECT_EQ(TypedAsk<std::vector<Holder>>(source, stock("600000")).status, SourceStatus::NoData);
    // The probe of the period chosen was its walk's first page: no page is asked twice.
    std::vector<std::string> asked;
    for (const auto& query : sites.datacenterQueries()) {
        if (query.at("reportName") == "RPT_F10_EH_FREEHOLDERS")
            asked.push_back(query.at("filter") + query.at("pageNumber"));
    }
    EXPECT_EQ(asked, (std::vector<std::string>{"(END_DATE='2026-09-30')1", "(END_DATE='2026-06-30')1",
                                               "(END_DATE='2026-03-31')1"}));
}

TEST_F(CurrentSourceTest, TheNextUnlockIsTheFirstUpcomingStage) {
    const Sourced<std::optional<Unlock>> unlock = TypedAsk<std::optional<Unlock>>(source, stock("000001"));
    ASSERT_TRUE(unlock.ok()) << unlock.message;
    ASSERT_TRUE(unlock.value.has_value());
    EXPECT_EQ(unlock.value->date, "2027-01-13");
    EXPECT_EQ(unlock.value->quantity, Gbk("3.65亿"));
    EXPECT_EQ(unlock.value->ratio, "19.20%");
    EXPECT_EQ(unlock.value->shareType, Gbk("首发原股东限售股份"));
    EXPECT_EQ(unlock.value->quantityWan, 36500);
    EXPECT_DOUBLE_EQ(unlock.value->ratioPercent.value_or(0), 19.2);
    const Sourced<std::optional<Unlock>> none = TypedAsk<std::optional<Unlock>>(source, stock("300750"));
    EXPECT_TRUE(none.ok());
    EXPECT_FALSE(none.value.has_value());
}

TEST_F(CurrentSourceTest, HoldingsJudgeAPeriodAgainstTheSameQuarterAYearBefore) {
    const Sourced<Holdings> holdings = TypedAsk<Holdings>(source, stock("000001"));
    ASSERT_TRUE(holdings.ok()) << holdings.message;
    EXPECT_EQ(source.holdingsPeriod(), "2026-09-30");
    EXPECT_EQ(holdings.value.shares, Gbk("2.64亿"));
    EXPECT_EQ(holdings.value.institutions, "416");
    EXPECT_EQ(holdings.value.circulatingRatio, "25.27%");
    EXPECT_EQ(holdings.value.totalRatio, "32.14%");
    EXPECT_EQ(TypedAsk<Holdings>(source, stock("600000")).status, SourceStatus::NoData);
}

TEST_F(CurrentSourceTest, TheHolderCountIsTheLatestNotice) {
    const Sourced<HolderCount> count = TypedAsk<HolderCount>(source, stock("000001"));
    ASSERT_TRUE(count.ok()) << count.message;
    EXPECT_EQ(count.value.holders, Gbk("45.65万"));
    EXPECT_EQ(count.value.sharesPerHolder, Gbk("4.28万"));
    EXPECT_EQ(count.value.price, "11.37");
    EXPECT_EQ(count.value.concentration, "");
    EXPECT_EQ(count.value.holderNumber, 456543);
    EXPECT_EQ(count.value.periodEnd, "2026-09-30");
    EXPECT_EQ(TypedAsk<HolderCount>(source, stock("300750")).status, SourceStatus::NoData);
}

TEST_F(CurrentSourceTest, NoFilterSentCarriesAnAnd) {
    source.universe(UniverseKind::QuoteList);
    TypedAsk<std::vector<Holder>>(source, stock("000001"));
    TypedAsk<std::optional<Unlock>>(source, stock("000001"));
    TypedAsk<Holdings>(source, stock("000001"));
    TypedAsk<HolderCount>(source, stock("000001"));
    size_t filtered = 0;
    for (const auto& query : sites.datacenterQueries()) {
        if (!query.contains("filter")) continue;
        ++filtered;
        std::string upper = query.at("filter");
        std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
        EXPECT_EQ(upper.find("AND"), std::string::npos) << query.at("filter");
        EXPECT_EQ(query.at("filter").front(), '(');
    }
    EXPECT_GE(filtered, 5u);
}

// A stock absent from the unlock report has none announced; a report without any row says "no
// data" for every stock, so what is stored of them is weighed, not blanked.
TEST_F(CurrentSourceTest, AnUnlockReportWithoutRowsIsNoData) {
    sites.reports["RPT_LIFT_STAGE"].clear();
    const Sourced<std::optional<Unlock>> none = TypedAsk<std::optional<Unlock>>(source, stock("000001"));
    EXPECT_EQ(none.status, SourceStatus::NoData);
    EXPECT_FALSE(none.value.has_value());
}

TEST_F(CurrentSourceTest, RowsWithoutAFieldAreUnrecognisedAndTheReportIsNotAskedAgain) {
    for (Json& row : sites.reports["RPT_LIFT_STAGE"]) row.erase("CURRENT_FREE_SHARES");
    const Sourced<std::optional<Unlock>> first = TypedAsk<std::optional<Unlock>>(source, stock("000001"));
    EXPECT_EQ(first.status, SourceStatus::Unrecognised);
    EXPECT_NE(first.message.find("RPT_LIFT_STAGE"), std::string::npos);
    EXPECT_NE(first.message.find("CURRENT_FREE_SHARES"), std::string::npos) << first.message;
    EXPECT_NE(first.message.find("页面结构无法识别"), std::string::npos) << first.message;
    EXPECT_NE(first.url.find("reportName=RPT_LIFT_STAGE"), std::string::npos) << first.url;
    EXPECT_NE(first.answer.find("\"FREE_DATE\""), std::string::npos) << first.answer;
    const int requests = source.requestCount();
    // No row: none announced.
    EXPECT_EQ(TypedAsk<std::optional<Unlock>>(source, stock("300750")).status, SourceStatus::Ok);
    EXPECT_EQ(source.requestCount(), requests);
}

TEST_F(CurrentSourceTest, ARaisedStopFlagSendsNothingAndIsNotAFailure) {
    stop = true;
    EXPECT_EQ(source.universe(UniverseKind::QuoteList).status, SourceStatus::Stopped);
    EXPECT_EQ(TypedAsk<std::vector<Holder>>(source, stock("000001")).status, SourceStatus::Stopped);
    EXPECT_EQ(TypedAsk<std::string>(source, stock("000001")).status, SourceStatus::Stopped);
    EXPECT_EQ(source.requestCount(), 0);
    stop = false;  // a load that stopped is not remembered as done
    EXPECT_TRUE(source.universe(UniverseKind::QuoteList).ok());
}

TEST_F(CurrentSourceTest, AStockListWithoutBeijingFailsTheUniverse) {
    sites.push2Hook = [](const auto&) -> std::optional<std::string> { return R"({"rc":102,"data":null})"; };
    const Sourced<Universe> universe = source.universe(UniverseKind::QuoteList);
    EXPECT_EQ(universe.status, SourceStatus::Fatal);
    EXPECT_FALSE(universe.message.empty());
}

}  // namespace
