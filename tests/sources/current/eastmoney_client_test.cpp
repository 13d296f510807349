#include "sources/current/eastmoney_client.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_sites.h"
#include "sources/current/reports.h"

namespace {

using fake::Json;

const ReportForm kHolderNum = {"RPT_HOLDERNUMLATEST", {"SECURITY_CODE", "HOLDER_NUM"}, "SECURITY_CODE", "1", 2};

std::vector<Json> CountRows(int n) {
    std::vector<Json> rows;
    for (int i = 0; i < n; ++i) {
        rows.push_back(Json{{"SECURITY_CODE", std::to_string(600000 + i)}, {"HOLDER_NUM", 1000 + i}});
    }
    return rows;
}

class EastMoneyClientTest : public testing::Test {
protected:
    fake::Sites sites;
    std::atomic<bool> stop{false};
    size_t requests() const { return sites.datacenterQueries().size(); }
};

TEST_F(EastMoneyClientTest, PagesThroughAWholeReport) {
    sites.reports["RPT_HOLDERNUMLATEST"] = CountRows(5);
    EastMoneyClient client(sites.settings(), &stop);
    const Rows rows = client.report(kHolderNum, {});
    ASSERT_EQ(rows.status, SourceStatus::Ok) << rows.message;
    EXPECT_EQ(rows.rows.size(), 5u);
    EXPECT_EQ(rows.count, 5);
    EXPECT_EQ(client.requestCount(), 3);
    EXPECT_EQ(sites.datacenterQueries().back().at("columns"), "ALL");
}

TEST_F(EastMoneyClientTest, TheRestOfAReportGoesToASinkInOrder) {
    sites.reports["RPT_HOLDERNUMLATEST"] = CountRows(5);
    EastMoneyClient client(sites.settings(), &stop);
    Rows first = client.report(kHolderNum, {}, true);
    ASSERT_EQ(first.rows.size(), 2u);
    std::vector<std::string> sunk;
    const auto sink = [&sunk](const Json& row) { sunk.push_back(row.at("SECURITY_CODE").get<std::string>()); };
    const Rows rest = client.rest(kHolderNum, {}, std::move(first), sink);
    ASSERT_EQ(rest.status, SourceStatus::Ok) << rest.message;
    EXPECT_EQ(rest.rows.size(), 2u);  // page 1 stays where it was
    EXPECT_EQ(sunk, (std::vector<std::string>{"600002", "600003", "600004"}));

    // Page 1 already consumed by the caller: rows past it still make the report one with data.
    Rows emptied = client.report(kHolderNum, {}, true);
    emptied.rows.clear();
    EXPECT_EQ(client.rest(kHolderNum, {}, std::move(emptied), sink).status, SourceStatus::Ok);
}

TEST_F(EastMoneyClientTest, RetriesA9201OnALaterPageOnceThenCallsTheSetBroken) {
    sites.reports["RPT_HOLDERNUMLATEST"] = CountRows(5);
    int refusals = 1;
    sites.datacenterHook = [&refusals](const auto& query) -> std::optional<std::string> {
        if (query.at("pageNumber") == "2" && refusals-- > 0) return fake::Envelope(9201, "返回数据为空");
        return std::nullopt;
    };
    EastMoneyClient client(sites.settings(), &stop);
    EXPECT_EQ(client.report(kHolderNum, {}).rows.size(), 5u);

    refusals = 2;
    const Rows broken = client.report(kHolderNum, {});
    EXPECT_EQ(broken.status, SourceStatus::Fatal);
    EXPECT_NE(broken.message.find("不完整"), std::string::npos) << broken.message;
}

TEST_F(EastMoneyClientTest, ACountProbeMaySayMoreThanAHundredPages) {
    sites.reports["RPT_HOLDERNUMLATEST"] = CountRows(150);
    EastMoneyClient client(sites.settings(), &stop);
    const Rows probe = client.report(kHolderNum, {}, true, 1);
    ASSERT_EQ(probe.status, SourceStatus::Ok) << probe.message;
    EXPECT_EQ(probe.count, 150);
    EXPECT_EQ(probe.rows.size(), 1u);
    EXPECT_EQ(client.report(kHolderNum, {}, false, 1).status, SourceStatus::Fatal);  // a walk cannot
}

TEST_F(EastMoneyClientTest, NoDataOnTheFirstPageIsAnEmptyReport) {
    sites.reports["RPT_HOLDERNUMLATEST"] = {};
    EastMoneyClient client(sites.settings(), &stop);
    EXPECT_EQ(client.report(kHolderNum, {}).status, SourceStatus::NoData);
}

struct FatalCase {
    const char* name;
    std::string body;
    const char* says;  // part of the message
};

class Fatals : public testing::TestWithParam<FatalCase> {};

TEST_P(Fatals, StopTheRunNamingTheReport) {
    fake::Sites sites;
    sites.reports["RPT_HOLDERNUMLATEST"] = CountRows(1);
    const std::string body = GetParam().body;
    sites.datacenterHook = [&body](const auto&) -> std::optional<std::string> { return body; };
    std::atomic<bool> stop{false};
    EastMoneyClient client(sites.settings(), &stop);
    const Rows rows = client.report(kHolderNum, {});
    EXPECT_EQ(rows.status, SourceStatus::Fatal);
    EXPECT_NE(rows.message.find("RPT_HOLDERNUMLATEST"), std::string::npos) << rows.message;
    EXPECT_NE(rows.message.find(GetParam().says), std::string::npos) << rows.message;
}

INSTANTIATE_TEST_SUITE_P(
    Datacenter, Fatals,
    testing::Values(FatalCase{"RenamedField",
                              fake::RowsEnvelope({Json{{"SECURITY_CODE", "600000"}, {"HOLDER_NUM_NEW", 5}}}, 1, 1),
                              "缺少字段 HOLDER_NUM"},
                    FatalCase{"MissingColumn", fake::Envelope(9501, "HOLD_CHANGE列不存在"), "HOLD_CHANGE列不存在"},
                    FatalCase{"PagesBeyond100", fake::RowsEnvelope(CountRows(1), 101, 1), "pages"},
                    FatalCase{"PagesZero", fake::RowsEnvelope(CountRows(1), 0, 1), "pages"},
                    FatalCase{"StillBusy", fake::Envelope(9701, "服务器繁忙"), "已重试 3 次"},
                    FatalCase{"StillTooFrequent", fake::Envelope(1, "请求过于频繁"), "已重试 3 次"},
                    FatalCase{"HangsUp", "", "封禁"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(EastMoneyClientTest, BusyAnswersBackOffAndASecondHangupIsABan) {
    sites.reports["RPT_HOLDERNUMLATEST"] = CountRows(1);
    int busy = 3;
    sites.datacenterHook = [&busy](const auto&) -> std::optional<std::string> {
        if (busy-- > 0) return fake::Envelope(9701, "服务器繁忙");
        return std::nullopt;
    };
    EastMoneyClient client(sites.settings(), &stop);
    EXPECT_EQ(client.report(kHolderNum, {}).status, SourceStatus::Ok);
    EXPECT_EQ(requests(), 4u);

    sites.datacenterHook = [](const auto&) -> std::optional<std::string> { return std::string{}; };
    EXPECT_EQ(client.report(kHolderNum, {}).status, SourceStatus::Fatal);
    EXPECT_EQ(requests(), 6u);  // one retry after the cool-down, no more
}

TEST(EastMoneyClient, ARefusedAddressIsUnreachableAfterOneAttempt) {
    Settings settings;
    settings.datacenterHost = "http://127.0.0.1:1";
    settings.eastMoneyCooldownMilliseconds = 60000;  // a ban's cool-down would hold the test
    std::atomic<bool> stop{false};
    EastMoneyClient client(settings, &stop);
    const Rows rows = client.report(kHolderNum, {});
    EXPECT_EQ(rows.status, SourceStatus::Fatal);
    EXPECT_NE(rows.message.find("网络不可达"), std::string::npos) << rows.message;
    EXPECT_EQ(client.requestCount(), 1);
}

TEST_F(EastMoneyClientTest, AQuoteListCappedBelowTheAskYieldsExactlyItsTotal) {
    for (int i = 0; i < 95; ++i) sites.beijing.push_back(fake::BeijingRow(std::to_string(920000 + i), "北京"));
    sites.push2Cap = 40;
    EastMoneyClient client(sites.settings(), &stop);
    const Rows rows = client.quoteList(kBeijingGroup);
    ASSERT_EQ(rows.status, SourceStatus::Ok) << rows.message;
    EXPECT_EQ(rows.rows.size(), 95u);
    EXPECT_EQ(rows.rows.back()["f12"], "920094");
    EXPECT_EQ(client.requestCount(), 3);
}

TEST_F(EastMoneyClientTest, AShortQuoteListPageOrABadRcFails) {
    for (int i = 0; i < 95; ++i) sites.beijing.push_back(fake::BeijingRow(std::to_string(920000 + i), "北京"));
    sites.push2Cap = 40;
    sites.push2Hook = [](const auto& query) -> std::optional<std::string> {
        if (query.at("pn") != "2") return std::nullopt;
        return Json{{"rc", 0}, {"data", {{"total", 95}, {"diff", {fake::BeijingRow("920040", "北京")}}}}}.dump();
    };
    EastMoneyClient client(sites.settings(), &stop);
    EXPECT_EQ(client.quoteList(kBeijingGroup).status, SourceStatus::Fatal);

    sites.push2Hook = [](const auto&) -> std::optional<std::string> { return R"({"rc":102,"data":null})"; };
    const Rows refused = client.quoteList(kBeijingGroup);
    EXPECT_EQ(refused.status, SourceStatus::Fatal);
    EXPECT_NE(refused.message.find("rc 102"), std::string::npos) << refused.message;
}

TEST(EastMoneyClient, FiltersArePercentEncodedSideBySide) {
    Settings settings;
    settings.datacenterHost = "https://datacenter-web.eastmoney.com";
    EastMoneyClient client(settings, nullptr);
    const std::string url = client.reportUrl(kOrgHoldReport, OrgHoldFilter("2026-09-30"), 1, 500);
    EXPECT_NE(url.find("filter=%28ORG_TYPE%3D%2200%22%29%28REPORT_DATE%3D%272026-09-30%27%29"), std::string::npos)
        << url;
    EXPECT_NE(url.find("reportName=RPT_MAIN_ORGHOLD&columns=ALL"), std::string::npos);
    EXPECT_NE(url.find("&source=WEB&client=WEB"), std::string::npos);
}

}  // namespace
