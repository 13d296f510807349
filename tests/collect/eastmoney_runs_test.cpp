#include <gtest/gtest.h>
#include <httplib.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "collect/collection_run.h"
#include "collect/result_list.h"
#include "collect/run_view.h"
#include "config/transport.h"
#include "support/category_collectors.h"
#include "support/legacy_run.h"
#include "support/recording_run_view.h"
#include "web/gbk_codec.h"

namespace {

// A loopback stand-in for the quote-list total, the data-API list and the F10 research,
// with exactly the records and documents a test gives it.
class TestMarket {
public:
    struct Reply {
        int status = 200;
        std::string body;
    };

    explicit TestMarket(std::vector<std::string> records) : m_records(std::move(records)) {
        m_total = std::to_string(m_records.size());
        m_server.Get(
            ".*", [this](const httplib::Request& request, httplib::Response& response) { serve(request, response); });
        m_server.set_tcp_nodelay(true);  // headers and body go out in two writes
        // Bound before the thread starts, so early connections wait in the backlog.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~TestMarket() {
        m_server.stop();
        m_thread.join();
    }

    Settings settings() const {
        Settings settings;
        const std::string host = "127.0.0.1:" + std::to_string(m_port);
        settings.quoteListHost = host;
        settings.dataApiHost = host;
        settings.f10Host = host + "/PC_HSF10";
        settings.pauseMilliseconds = 0;
        return settings;
    }

    // The quote-list total; nullopt: a page without "total:".
    void setTotal(std::optional<std::string> total) { m_total = std::move(total); }
    void setDataApiReply(Reply reply) { m_dataApiReply = std::move(reply); }
    // The F10 answer for the query code ("sh600000"); others get a document of empty sections.
    void setF10(const std::string& queryCode, Reply reply) { m_f10[queryCode] = std::move(reply); }

    std::vector<std::string> f10Codes() const {
        std::lock_guard lock(m_mutex);
        return m_f10Codes;
    }
    int quoteListRequests() const { return m_quoteListRequests; }
    int dataApiRequests() const { return m_dataApiRequests; }

private:
    void serve(const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(m_mutex);
        if (request.path.find("/JS.aspx") != std::string::npos) {
            ++m_quoteListRequests;
            response.set_content(m_total ? "var FypozwIg={rank:[],total:" + *m_total + "}" : "var FypozwIg={rank:[]}",
                                 "text/plain; charset=utf-8");
        } else if (request.path.find("/em_mutisvcexpandinterface/") != std::string::npos) {
            ++m_dataApiRequests;
            if (m_dataApiReply) {
                response.status = m_dataApiReply->status;
                response.set_content(m_dataApiReply->body, "application/json");
                return;
            }
            std::string list = "[";
            for (size_t i = 0; i < m_records.size(); ++i) list += (i ? "," : "") + m_records[i];
            response.set_content(list + "]", "application/json; charset=utf-8");
        } else if (request.path == "/PC_HSF10/ShareholderResearch/ShareholderResearchAjax") {
            const std::string code = request.get_param_value("code");
            m_f10Codes.push_back(code);
            const auto found = m_f10.find(code);
            const Reply reply =
                found == m_f10.end() ? Reply{200, R"({"sdltgd":[],"xsjj":[],"zlcc":[],"gdrs":[]})"} : found->second;
            response.status = reply.status;
            response.set_content(reply.body, "application/json; charset=utf-8");
        } else {
            response.status = 404;
        }
    }

    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_records;
    std::optional<std::string> m_total;
    std::optional<Reply> m_dataApiReply;
    std::map<std::string, Reply> m_f10;
    std::vector<std::string> m_f10Codes;
    int m_quoteListRequests = 0;
    int m_dataApiRequests = 0;
};

struct Outcome {
    std::vector<std::string> lines;  // "market|code|data number|text|number", UTF-8
    std::vector<std::string> messages;
    std::string startCaption;
    bool runningDisplay = false;
    std::string countLabel;
};

Outcome RunCollector(TestMarket& market, void (*collector)(CollectionRun&), int dataNumberItem = 1,
                     int stopAtPump = -1) {
    RecordingRunView view;
    view.setDataNumberItem(dataNumberItem);
    if (stopAtPump > 0) view.stopAtPump(stopAtPump);
    ResultList results;
    HttpTransport transport;
    LegacyRun run(view, results, transport, market.settings(), &view.stop);
    collector(run);
    Outcome outcome;
    for (int row = 1; row <= results.rowCount(); ++row) {
        std::string line;
        for (int cell = 2; cell <= 6; ++cell) line += (cell > 2 ? "|" : "") + GbkToUtf8(results.cell(row, cell));
        outcome.lines.push_back(line);
    }
    outcome.messages = view.messages();
    outcome.startCaption = view.startCaption();
    outcome.runningDisplay = view.runningDisplay();
    outcome.countLabel = view.countLabel();
    return outcome;
}

std::string Record(const std::string& code) {
    return R"({"Code":")" + code + R"(","TotalScore":60})";
}

constexpr const char* kIdleCaption = "开 始";

TEST(MainForceCostRun, OneRowPerRecordFromTwoRequests) {
    TestMarket market({R"({"Code":"600000","TotalScore":72.5,"JGCYD":0.4567,"JGCYDType":"X","ZLCB":10.5,)"
                       R"("ZLCB20R":10.123,"ZLCB60R":9.8})",
                       Record("000001"), Record("830799"), Record("100001"), R"({"TotalScore":"缺代码"})"});
    for (const int item : {1, 12}) {
        const Outcome outcome = RunCollector(market, CollectMainForceCost, item);
        const std::string number = item == 1 ? "空值" : "12";
        const std::string plain =
            "分, 机构参与度为:0%, 属于[], 最近1日主力成本:0.00元, 最近20日成本0.00元, 最近60日成本0.00元|0.000";
        EXPECT_EQ(outcome.lines,
                  (std::vector<std::string>{
                      "1|600000|" + number +
                          "|行业内:72.5分, 机构参与度为:45.67%, 属于[X], 最近1日主力成本:10.50元, "
                          "最近20日成本10.12元, 最近60日成本9.80元|0.000",
                      "0|000001|" + number + "|行业内:60" + plain, "2|830799|" + number + "|行业内:60" + plain,
                      "|100001|" + number + "|行业内:60" + plain}))
            << "a record without a six-digit code is skipped";
        EXPECT_EQ(outcome.messages,
                  std::vector<std::string>{"主控成本数据更新完毕！（另有 1 条代码无效的记录被跳过）"});
        EXPECT_EQ(outcome.countLabel, "[4/5]");
        EXPECT_EQ(outcome.startCaption, kIdleCaption);
    }
    EXPECT_EQ(market.quoteListRequests(), 2);
    EXPECT_EQ(market.dataApiRequests(), 2);
}

TEST(MainForceCostRun, ListShorterThanTheTotalEndsIncomplete) {
    TestMarket market({Record("600000"), Record("000001")});
    market.setTotal("5");
    const Outcome outcome = RunCollector(market, CollectMainForceCost);
    EXPECT_EQ(outcome.lines.size(), 2u);
    ASSERT_EQ(outcome.messages.size(), 1u);
    EXPECT_NE(outcome.messages[0].find("2 只，共 5 只"), std::string::npos) << outcome.messages[0];
    EXPECT_EQ(outcome.startCaption, kIdleCaption);
    EXPECT_FALSE(outcome.runningDisplay);
}

struct UnreadableCase {
    const char* name;
    std::optional<std::string> total;
    std::optional<TestMarket::Reply> dataApi;
};

class UnreadableUniverse : public testing::TestWithParam<UnreadableCase> {};

TEST_P(UnreadableUniverse, SaysSoAndReturnsToIdle) {
    for (auto* collector : {CollectMainForceCost, CollectCirculatingShareholders, CollectShareholderCount}) {
        TestMarket market({Record("600000")});
        market.setTotal(GetParam().total);
        if (GetParam().dataApi) market.setDataApiReply(*GetParam().dataApi);
        const Outcome outcome = RunCollector(market, collector);
        EXPECT_TRUE(outcome.lines.empty());
        ASSERT_EQ(outcome.messages.size(), 1u);
        for (const char* completion : {"主控成本数据更新完毕！", "流通股东数据更新完毕！", "股东人数数据更新完毕！"}) {
            EXPECT_NE(outcome.messages[0], completion);
        }
        EXPECT_EQ(outcome.startCaption, kIdleCaption);
        EXPECT_FALSE(outcome.runningDisplay);
        EXPECT_TRUE(market.f10Codes().empty());
        EXPECT_EQ(market.dataApiRequests(), GetParam().total ? 1 : 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Failures, UnreadableUniverse,
    testing::Values(UnreadableCase{"NoTotal", std::nullopt, std::nullopt},
                    UnreadableCase{"ListNotJson", "1", TestMarket::Reply{200, "<html>系统繁忙</html>"}},
                    UnreadableCase{"ListRequestFailed", "1", TestMarket::Reply{503, R"([{"Code":"600000"}])"}}),
    [](const testing::TestParamInfo<UnreadableCase>& row) { return std::string(row.param.name); });

std::string HoldersDocument(int holders) {
    std::string json = R"({"sdltgd":[{"sdltgd":[)";
    for (int i = 0; i < holders; ++i) {
        json += std::string(i ? "," : "") + R"({"gdmc":"H)" + std::to_string(i + 1) +
                R"(","cgs":"10,000","zj":"不变","bdbl":"0","zltgbcgbl":"1.5"})";
    }
    return json + "]}]}";
}

std::vector<std::string> HolderLines(const std::string& stock, int base, int holders, const std::string& tail) {
    std::vector<std::string> lines;
    for (int i = 1; i <= holders; ++i) {
        lines.push_back(stock + "|" + std::to_string(base + i) + "|" +
                        (base == 200 ? "H" + std::to_string(i) + "|1" : tail));
    }
    return lines;
}

TEST(CirculatingShareholdersRun, TwoPassesNumberHoldersPerStock) {
    TestMarket market({Record("600000"), Record("000002"), Record("300001")});
    market.setF10("sh600000", {200, HoldersDocument(3)});
    // An empty "sdltgd": no rows, still counted.
    market.setF10("sz000002", {200, R"({"gdrs":[{"gdrs":"1"}],"sdltgd":[]})"});
    market.setF10("sz300001", {200, HoldersDocument(12)});
    const Outcome outcome = RunCollector(market, CollectCirculatingShareholders);

    std::vector<std::string> expected;
    for (auto part : {HolderLines("1|600000", 200, 3, ""), HolderLines("0|300001", 200, 10, ""),
                      HolderLines("1|600000", 210, 3, "不变|1.5"), HolderLines("0|300001", 210, 10, "不变|1.5")}) {
        expected.insert(expected.end(), part.begin(), part.end());
    }
    EXPECT_EQ(outcome.lines, expected);
    EXPECT_EQ(outcome.messages, std::vector<std::string>{"流通股东数据更新完毕！"});
    EXPECT_EQ(outcome.countLabel, "[6/6]");
    EXPECT_EQ(outcome.startCaption, kIdleCaption);
    EXPECT_EQ(market.f10Codes(),
              (std::vector<std::string>{"sh600000", "sz000002", "sz300001", "sh600000", "sz000002", "sz300001"}));
    EXPECT_EQ(market.quoteListRequests(), 2);
    EXPECT_EQ(market.dataApiRequests(), 2);
}

TEST(F10Run, RequestsCarryTheExchangePrefixAndBadCodesAreSkipped) {
    TestMarket market({Record("700001"), Record("600000"), Record("830799"), Record("920001"), Record("900901"),
                       Record("A1"), Record("000001"), Record("1&code=sh600000#x")});
    const Outcome outcome = RunCollector(market, CollectShareholderCount);
    const std::vector<std::string> codes = market.f10Codes();
    ASSERT_EQ(codes.size(), 12u);
    EXPECT_EQ(std::vector<std::string>(codes.begin(), codes.begin() + 6),
              (std::vector<std::string>{"700001", "sh600000", "bj830799", "bj920001", "sh900901", "sz000001"}));
    ASSERT_EQ(outcome.lines.size(), 24u);
    const std::vector<std::string> firstRows = {"|700001|229||0.000",  "1|600000|229||0.000", "2|830799|229||0.000",
                                                "2|920001|229||0.000", "1|900901|229||0.000", "0|000001|229||0.000"};
    for (size_t stock = 0; stock < firstRows.size(); ++stock) EXPECT_EQ(outcome.lines[2 * stock], firstRows[stock]);
    // Every document states no holder count: nothing was collected.
    EXPECT_EQ(outcome.messages,
              std::vector<std::string>{"数据采集失败：没有任何股票取得数据。（另有 2 条代码无效的记录被跳过）"});
}

TEST(F10Run, FailedRequestsAreCountedAndTheirRowsWritten) {
    TestMarket market({Record("600000"), Record("600001"), Record("600002")});
    market.setF10("sh600000", {500, ""});
    market.setF10("sh600001", {200, "<html>busy</html>"});
    market.setF10("sh600002", {200, R"({"xsjj":[{"jjsj":"2025-01-06","jjsl":"1000","jjgzltgbbl":"1%","gplx":"A"}]})"});
    const Outcome outcome = RunCollector(market, CollectRestrictedUnlocks);
    EXPECT_EQ(outcome.lines,
              (std::vector<std::string>{"1|600000|221|该公司暂无限售解禁|0.000", "1|600000|222||0.000",
                                        "1|600001|221|该公司暂无限售解禁|0.000", "1|600001|222||0.000",
                                        "1|600002|221|2025-01-06|0.000", "1|600002|222|1000|0.000",
                                        "1|600000|223||0.000", "1|600000|224||0.000", "1|600001|223||0.000",
                                        "1|600001|224||0.000", "1|600002|223|1%|0.000", "1|600002|224|A|0.000"}));
    ASSERT_EQ(outcome.messages.size(), 1u);
    EXPECT_TRUE(outcome.messages[0].starts_with("限售解禁数据更新完毕！")) << outcome.messages[0];
    EXPECT_NE(outcome.messages[0].find('4'), std::string::npos) << outcome.messages[0];
    EXPECT_EQ(outcome.startCaption, kIdleCaption);
}

TEST(F10Run, UniverseShorterThanTheTotalEndsAfterPassOne) {
    TestMarket market({Record("600000"), Record("000001")});
    market.setTotal("3");
    const Outcome outcome = RunCollector(market, CollectInstitutionalHoldings);
    EXPECT_EQ(outcome.lines, (std::vector<std::string>{"1|600000|225||0.000", "1|600000|226||0.000",
                                                       "0|000001|225||0.000", "0|000001|226||0.000"}));
    EXPECT_EQ(market.dataApiRequests(), 1);
    EXPECT_EQ(market.f10Codes().size(), 2u);
    ASSERT_EQ(outcome.messages.size(), 1u);
    EXPECT_NE(outcome.messages[0].find("2 只，共 6 只"), std::string::npos) << outcome.messages[0];
    EXPECT_EQ(outcome.startCaption, kIdleCaption);
    EXPECT_FALSE(outcome.runningDisplay);
}

TEST(F10Run, StopEndsTheRunWithoutAMessage) {
    TestMarket market({Record("600000"), Record("000001"), Record("300001")});
    // Pumps of stock 1: before the stock and before each of its two rows; the 4th starts stock 2.
    const Outcome outcome = RunCollector(market, CollectInstitutionalHoldings, 1, 4);
    EXPECT_EQ(outcome.lines.size(), 2u);
    EXPECT_TRUE(outcome.messages.empty());
    EXPECT_EQ(outcome.startCaption, kIdleCaption);
    EXPECT_EQ(market.f10Codes().size(), 1u);
}

}  // namespace
