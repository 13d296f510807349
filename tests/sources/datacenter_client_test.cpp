#include "sources/datacenter_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "sources/current_transport.h"
#include "support/loopback_server.h"

namespace {

using Json = nlohmann::ordered_json;

const std::vector<std::string> kColumns = {"SECURITY_CODE", "HOLDER_NUM"};

std::string RowsEnvelope(int pages, const std::vector<Json>& rows) {
    return Json{{"version", "x"},
                {"result", {{"pages", pages}, {"data", rows}, {"count", rows.size()}}},
                {"success", true},
                {"message", "ok"},
                {"code", 0}}
        .dump();
}

std::string CodeEnvelope(int code, const char* message) {
    return Json{{"result", nullptr}, {"success", false}, {"message", message}, {"code", code}}.dump();
}

Json Row(const std::string& code) {
    return Json{{"SECURITY_CODE", code}, {"HOLDER_NUM", 278364}};
}

struct EnvelopeCase {
    const char* name;
    std::string body;
    ReportPage::Kind kind;
    const char* detail;  // a part of the detail the user sees, for Unexpected
};

class Envelopes : public testing::TestWithParam<EnvelopeCase> {};

TEST_P(Envelopes, AreReadByCode) {
    const ReportPage page = ReadReportPage(GetParam().body, kColumns);
    EXPECT_EQ(page.kind, GetParam().kind);
    EXPECT_NE(page.detail.find(GetParam().detail), std::string::npos) << page.detail;
}

INSTANTIATE_TEST_SUITE_P(
    Datacenter, Envelopes,
    testing::Values(
        EnvelopeCase{"Rows", RowsEnvelope(3, {Row("600519")}), ReportPage::Kind::Rows, ""},
        EnvelopeCase{"NoData", CodeEnvelope(9201, "返回数据为空"), ReportPage::Kind::NoData, ""},
        EnvelopeCase{"Busy", CodeEnvelope(9701, "系统繁忙"), ReportPage::Kind::Busy, ""},
        EnvelopeCase{"WrongReport", CodeEnvelope(9501, "报表不存在"), ReportPage::Kind::Unexpected, "code 9501"},
        EnvelopeCase{"OtherCode", CodeEnvelope(1, "?"), ReportPage::Kind::Unexpected, "code 1"},
        // The push2 quote list's envelope is not a datacenter answer.
        EnvelopeCase{"Push2Envelope", R"({"rc":102,"data":null})", ReportPage::Kind::Unexpected, "code"},
        EnvelopeCase{"NotJson", "<html>502 Bad Gateway</html>", ReportPage::Kind::Unexpected, "JSON"},
        EnvelopeCase{"ResultNull", R"({"result":null,"code":0})", ReportPage::Kind::Unexpected, "result"},
        EnvelopeCase{"NoPages", R"({"result":{"data":[]},"code":0})", ReportPage::Kind::Unexpected, "pages"},
        EnvelopeCase{"RenamedField", RowsEnvelope(1, {Json{{"SECURITY_CODE", "600519"}, {"HOLDER_NUMBER", 1}}}),
                     ReportPage::Kind::Unexpected, "HOLDER_NUM"},
        // A field nested 100,000 levels deep once overflowed the stack when the row was copied.
        EnvelopeCase{"NestedTooDeep",
                     R"({"code":0,"result":{"pages":1,"data":[{"SECURITY_CODE":"1","HOLDER_NUM":)" +
                         std::string(100000, '[') + std::string(100000, ']') + "}]}}",
                     ReportPage::Kind::Unexpected, "嵌套"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(Envelopes, KeepRowsInOrderWithTheirPageCount) {
    const ReportPage page = ReadReportPage(RowsEnvelope(11, {Row("000001"), Row("000002")}), kColumns);
    ASSERT_EQ(page.kind, ReportPage::Kind::Rows);
    EXPECT_EQ(page.pages, 11);
    ASSERT_EQ(page.rows.size(), 2u);
    EXPECT_EQ(page.rows[1]["SECURITY_CODE"], "000002");
}

// A datacenter on loopback whose answer to each request a test scripts by page number and
// by how often that page was asked for.
class Datacenter {
public:
    using Script = std::function<void(int page, int attempt, LoopbackServer::Reply& reply)>;

    explicit Datacenter(Script script) : m_script(std::move(script)) {
        m_server.route("/api/data/v1/get", [this](const RecordedRequest& request, LoopbackServer::Reply& reply) {
            const int page = std::stoi(QueryValue(request.target, "pageNumber"));
            int attempt = 0;
            {
                std::lock_guard lock(m_mutex);
                attempt = ++m_attempts[page];
                m_arrivals.push_back(std::chrono::steady_clock::now());
            }
            m_script(page, attempt, reply);
        });
    }

    Settings settings(int intervalMs = 0) const {
        Settings settings;
        settings.datacenterHost = "127.0.0.1:" + std::to_string(m_server.port());
        settings.eastMoneyIntervalMilliseconds = intervalMs;
        settings.eastMoneyRetries = 2;
        settings.eastMoneyRetryMilliseconds = 1;
        settings.eastMoneyCooldownMilliseconds = 1;
        return settings;
    }
    std::vector<RecordedRequest> requests() const { return m_server.requestsTo("/api/data/v1/get"); }
    std::vector<std::chrono::steady_clock::time_point> arrivals() const {
        std::lock_guard lock(m_mutex);
        return m_arrivals;
    }

private:
    Script m_script;
    LoopbackServer m_server;
    mutable std::mutex m_mutex;
    std::map<int, int> m_attempts;
    std::vector<std::chrono::steady_clock::time_point> m_arrivals;
};

void SendPage(LoopbackServer::Reply& reply, int page, int pages) {
    reply.send(LoopbackServer::response(200, RowsEnvelope(pages, {Row("60000" + std::to_string(page))})));
}

ReportQuery Query() {
    ReportQuery query;
    query.reportName = "RPT_HOLDERNUMLATEST";
    query.columns = kColumns;
    query.filter = "(END_DATE='2026-09-30')";
    query.sortColumns = "HOLD_NOTICE_DATE,SECURITY_CODE";
    query.sortTypes = "-1,-1";
    return query;
}

TEST(DatacenterPaging, StopsAtThePagesOfTheFirstAnswerAndKeepsOrder) {
    Datacenter datacenter([](int page, int, LoopbackServer::Reply& reply) { SendPage(reply, page, 3); });
    DatacenterClient client(datacenter.settings(40), nullptr);
    const ReportResult result = client.fetch(Query());
    ASSERT_EQ(result.status, ReportResult::Status::Complete) << result.message;
    ASSERT_EQ(result.rows.size(), 3u);
    EXPECT_EQ(result.rows[0]["SECURITY_CODE"], "600001");
    EXPECT_EQ(result.rows[2]["SECURITY_CODE"], "600003");
    const auto requests = datacenter.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(client.requestCount(), 3);
    // The query goes out as the datacenter expects it, filter quotes and all.
    EXPECT_EQ(QueryValue(requests[0].target, "reportName"), "RPT_HOLDERNUMLATEST");
    EXPECT_EQ(QueryValue(requests[0].target, "filter"), "(END_DATE='2026-09-30')");
    EXPECT_EQ(QueryValue(requests[0].target, "sortTypes"), "-1,-1");
    EXPECT_EQ(QueryValue(requests[0].target, "columns"), "SECURITY_CODE,HOLDER_NUM");
    EXPECT_EQ(QueryValue(requests[2].target, "pageNumber"), "3");
    // One request at a time, never closer than the interval.
    const auto arrivals = datacenter.arrivals();
    for (size_t i = 1; i < arrivals.size(); ++i) {
        EXPECT_GE(arrivals[i] - arrivals[i - 1], std::chrono::milliseconds(40));
    }
}

TEST(DatacenterPaging, NoDataOnTheFirstPageIsAnEmptyReport) {
    Datacenter datacenter([](int, int, LoopbackServer::Reply& reply) {
        reply.send(LoopbackServer::response(200, CodeEnvelope(9201, "返回数据为空")));
    });
    DatacenterClient client(datacenter.settings(), nullptr);
    const ReportResult result = client.fetch(Query());
    EXPECT_EQ(result.status, ReportResult::Status::Complete);
    EXPECT_TRUE(result.rows.empty());
    EXPECT_EQ(datacenter.requests().size(), 1u);
}

struct BrokenPageCase {
    const char* name;
    Datacenter::Script script;
    size_t requests;      // sent before the report was given up
    const char* message;  // part of what the user is told
};

class BrokenPages : public testing::TestWithParam<BrokenPageCase> {};

// A report comes back whole or not at all, and the user learns which report failed.
TEST_P(BrokenPages, FailTheWholeReport) {
    Datacenter datacenter(GetParam().script);
    DatacenterClient client(datacenter.settings(), nullptr);
    const ReportResult result = client.fetch(Query());
    EXPECT_EQ(result.status, ReportResult::Status::Failed);
    EXPECT_TRUE(result.rows.empty());
    EXPECT_NE(result.message.find("RPT_HOLDERNUMLATEST"), std::string::npos) << result.message;
    EXPECT_NE(result.message.find(GetParam().message), std::string::npos) << result.message;
    EXPECT_EQ(datacenter.requests().size(), GetParam().requests);
}

INSTANTIATE_TEST_SUITE_P(
    Datacenter, BrokenPages,
    testing::Values(
        // Page 2 of 3 stays busy: three tries (two retries), then the report fails.
        BrokenPageCase{"BusyPage",
                       [](int page, int, LoopbackServer::Reply& reply) {
                           if (page == 2)
                               return (void)reply.send(LoopbackServer::response(200, CodeEnvelope(9701, "")));
                           SendPage(reply, page, 3);
                       },
                       4, "9701"},
        BrokenPageCase{"ServerErrors",
                       [](int page, int, LoopbackServer::Reply& reply) {
                           if (page == 3) return (void)reply.send(LoopbackServer::response(503, "busy"));
                           SendPage(reply, page, 3);
                       },
                       5, "HTTP 503"},
        BrokenPageCase{"NoDataPastTheFirstPage",
                       [](int page, int, LoopbackServer::Reply& reply) {
                           if (page == 2)
                               return (void)reply.send(LoopbackServer::response(200, CodeEnvelope(9201, "")));
                           SendPage(reply, page, 3);
                       },
                       2, "不完整"},
        BrokenPageCase{"EmptyPagePastTheFirst",
                       [](int page, int, LoopbackServer::Reply& reply) {
                           if (page == 2) return (void)reply.send(LoopbackServer::response(200, RowsEnvelope(3, {})));
                           SendPage(reply, page, 3);
                       },
                       2, "不完整"},
        // A shape change is not retried.
        BrokenPageCase{"ShapeChangeOnALaterPage",
                       [](int page, int, LoopbackServer::Reply& reply) {
                           if (page == 2)
                               return (void)reply.send(LoopbackServer::response(200, CodeEnvelope(9501, "")));
                           SendPage(reply, page, 3);
                       },
                       2, "格式与预期不符"},
        BrokenPageCase{"NotFound",
                       [](int, int, LoopbackServer::Reply& reply) { reply.send(LoopbackServer::response(404, "no")); },
                       1, "HTTP 404"},
        // A closed connection is a ban: one retry after the cool-down, then no more.
        BrokenPageCase{"ClosedConnection", [](int, int, LoopbackServer::Reply&) {}, 2, "限制访问"},
        BrokenPageCase{
            "TooManyPages",
            [](int page, int, LoopbackServer::Reply& reply) { SendPage(reply, page, DatacenterClient::kMaxPages + 1); },
            1, "超出预期"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(DatacenterPaging, TransientAnswersAreRetriedUntilThePageArrives) {
    Datacenter datacenter([](int page, int attempt, LoopbackServer::Reply& reply) {
        if (page == 1 && attempt == 1) return (void)reply.send(LoopbackServer::response(200, CodeEnvelope(9701, "")));
        if (page == 2 && attempt == 1) return (void)reply.send(LoopbackServer::response(502, ""));
        SendPage(reply, page, 2);
    });
    DatacenterClient client(datacenter.settings(), nullptr);
    const ReportResult result = client.fetch(Query());
    ASSERT_EQ(result.status, ReportResult::Status::Complete) << result.message;
    EXPECT_EQ(result.rows.size(), 2u);
    EXPECT_EQ(datacenter.requests().size(), 4u);
}

TEST(DatacenterPaging, ATimeOutIsRetriedNotTakenForABan) {
    Datacenter datacenter([](int page, int attempt, LoopbackServer::Reply& reply) {
        if (attempt == 1) return (void)reply.waitForClose(std::chrono::milliseconds(5000));
        SendPage(reply, page, 1);
    });
    Settings settings = datacenter.settings();
    settings.eastMoneyCooldownMilliseconds = 60000;  // a ban would show as a long wait
    DatacenterClient client(settings, nullptr, 1);
    const ReportResult result = client.fetch(Query());
    EXPECT_EQ(result.status, ReportResult::Status::Complete) << result.message;
    EXPECT_EQ(datacenter.requests().size(), 2u);
}

TEST(DatacenterPaging, AStopEndsTheBackoffAtOnce) {
    std::atomic<bool> stop{false};
    Datacenter datacenter([&stop](int, int, LoopbackServer::Reply& reply) {
        stop.store(true);
        reply.send(LoopbackServer::response(200, CodeEnvelope(9701, "")));
    });
    Settings settings = datacenter.settings();
    settings.eastMoneyRetryMilliseconds = 600000;
    DatacenterClient client(settings, &stop);
    const ReportResult result = client.fetch(Query());
    EXPECT_EQ(result.status, ReportResult::Status::Stopped);
    EXPECT_EQ(datacenter.requests().size(), 1u);
}

}  // namespace
