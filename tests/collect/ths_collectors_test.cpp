#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "collect/collection_run.h"
#include "collect/run_frame.h"
#include "support/category_collectors.h"
#include "support/legacy_run.h"
#include "support/loopback_server.h"
#include "support/recording_run_view.h"
#include "web/gbk_codec.h"

namespace {

using Lines = std::vector<std::string>;

constexpr const char* kQuoteListPath = "//EM_Finance2014NumericApplication/JS.aspx";

struct QuoteRecord {
    std::string marketDigit;
    std::string code;
};

// The quote list and THS pages of a few stocks, exactly as a test writes them.
class ThsSite {
public:
    ThsSite() {
        m_server.route(kQuoteListPath, [this](const RecordedRequest& request, LoopbackServer::Reply& reply) {
            reply.send(quoteList(request));
        });
    }

    Settings settings() const {
        Settings settings;
        settings.quoteListHost = "127.0.0.1:" + std::to_string(m_server.port());
        settings.thsF10Host = settings.quoteListHost + "/ths";
        settings.pauseMilliseconds = 0;
        return settings;
    }

    // The universe of every pass, with a total that matches it.
    void setUniverse(std::vector<QuoteRecord> records) {
        std::lock_guard lock(m_mutex);
        m_total = std::to_string(records.size());
        m_records = std::move(records);
    }
    // What "total:" says; nullopt: the list has no "total:" at all.
    void setTotal(std::optional<std::string> total) {
        std::lock_guard lock(m_mutex);
        m_total = std::move(total);
    }
    // From the third quote-list request on (the second pass of category 1), this universe instead.
    void setSecondPassUniverse(std::vector<QuoteRecord> records) {
        std::lock_guard lock(m_mutex);
        m_secondRecords = std::move(records);
    }
    void setListStatus(int status) {
        std::lock_guard lock(m_mutex);
        m_listStatus = status;
    }

    // A THS page ("company" or "concept") of `code`, body in GBK.
    void page(const std::string& code, const std::string& kind, std::string gbkBody, int status = 200) {
        m_server.route(
            "/ths/" + code + "/" + kind + ".html",
            [this, status, body = std::move(gbkBody)](const RecordedRequest& request, LoopbackServer::Reply& reply) {
                log(request.target);
                reply.send(LoopbackServer::response(status, body, {"Content-Type: text/html; charset=gbk"}));
            });
    }

    // Every request target in order of arrival.
    Lines targets() const {
        std::lock_guard lock(m_mutex);
        return m_targets;
    }
    int quoteListRequests() const { return static_cast<int>(m_server.requestsTo(kQuoteListPath).size()); }

private:
    static std::string RecordText(const QuoteRecord& record) {
        std::string text = record.marketDigit + "," + record.code + ",名称";
        for (int field = 4; field <= 26; ++field) text += "," + std::to_string(field);
        return "\"" + text + "\"";
    }

    std::string quoteList(const RecordedRequest& request) {
        log(request.target);
        std::lock_guard lock(m_mutex);
        ++m_listRequests;
        const std::vector<QuoteRecord>& records = m_listRequests > 2 && m_secondRecords ? *m_secondRecords : m_records;
        std::string list;
        for (const QuoteRecord& record : records) list += (list.empty() ? "" : ",") + RecordText(record);
        const bool first = request.target.find("pageSize=1&&") != std::string::npos;
        const std::string total = m_listRequests > 2 && m_secondRecords ? std::to_string(records.size()) : *m_total;
        std::string body;
        if (first) {
            body = "var FypozwIg={rank:[" + (records.empty() ? "" : RecordText(records.front())) + "]" +
                   (m_total ? ",total:" + total : "") + "}";
        } else {
            body = "([" + list + "])";
        }
        return LoopbackServer::response(m_listStatus, body, {"Content-Type: text/plain; charset=utf-8"});
    }

    void log(const std::string& target) {
        std::lock_guard lock(m_mutex);
        m_targets.push_back(target);
    }

    LoopbackServer m_server;
    mutable std::mutex m_mutex;
    std::vector<QuoteRecord> m_records;
    std::optional<std::vector<QuoteRecord>> m_secondRecords;
    std::optional<std::string> m_total;
    int m_listStatus = 200;
    int m_listRequests = 0;
    Lines m_targets;
};

// A company page with attribute spans, a span over two lines and an upper-case span before
// the plain ones; `plain` spans written without attributes follow.
std::string CompanyPage(const std::vector<std::string>& plain) {
    std::string page =
        "<html><head><title>公司资料</title></head><body><div class=\"m_box\" id=\"detail\">\n"
        "<span class=\"tip\">不算</span><span style=\"x\">也不算</span>\n";
    for (const std::string& text : plain) page += "<td><SPAN>" + text + "</span></td>\n";
    return Gbk(page + "</div></body></html>\n");
}

std::string ConceptPage(const std::vector<std::string>& names) {
    std::string page = "<ul class=\"gnContent\">\n<li data-tag=\"假\">x</li>\n";
    for (const std::string& name : names) {
        page += "<li class=\"gn\"><a href=\"#\" tag=\"" + name + "\">" + name + "</a></li>\n";
    }
    if (names.empty()) page += "<p class=\"no_data\">暂无概念题材数据</p>\n";
    return Gbk(page + "</ul>\n");
}

struct Outcome {
    Lines rows;  // cells 2 to 6 joined by "|", UTF-8
    Lines messages;
    std::string startCaption;
    bool running = true;
    Lines countLabels;
    Lines percentLabels;
    RunEnd end = RunEnd::None;
};

Outcome RunCollector(ThsSite& site, void (*collector)(CollectionRun&), int dataNumberItem = 1, int stopAtPump = -1) {
    RecordingRunView view;
    view.setDataNumberItem(dataNumberItem);
    view.stopAtPump(stopAtPump);
    ResultList results;
    HttpTransport transport;
    LegacyRun run(view, results, transport, site.settings(), &view.stop);
    collector(run);
    Outcome outcome;
    for (int row = 1; row <= results.rowCount(); ++row) {
        std::string line;
        for (int cell = 2; cell <= 6; ++cell) line += (cell > 2 ? "|" : "") + GbkToUtf8(results.cell(row, cell));
        EXPECT_EQ(results.cell(row, 1), "");
        outcome.rows.push_back(line);
    }
    outcome.messages = view.messages();
    outcome.startCaption = view.startCaption();
    outcome.running = view.runningDisplay();
    outcome.countLabels = view.callsNamed("setCountLabel");
    outcome.percentLabels = view.callsNamed("setPercentLabel");
    outcome.end = run.end;
    return outcome;
}

const std::string kSixSpans = CompanyPage({"简称", "代码", "行业", "地区", "上市", "商业银行业务；存贷款"});

TEST(ThsMainBusiness, SixthPlainSpanPerStockAndTheExactAddresses) {
    ThsSite site;
    site.setUniverse({{"1", "600000"}, {"2", "000001"}, {"1", "600004"}});
    site.page("600000", "company", kSixSpans);
    site.page("000001", "company", CompanyPage({"a", "b", "c", "d", "e"}));  // five plain spans
    site.page("600004", "company", CompanyPage({"1", "2", "3", "4", "5", "停牌 | 复牌 &amp; 其他 "}));

    for (const int item : {1, 12}) {
        const Outcome outcome = RunCollector(site, CollectThsMainBusiness, item);
        const std::string number = item == 1 ? "空值" : "12";
        EXPECT_EQ(outcome.rows,
                  (Lines{"1|600000|" + number + "|商业银行业务；存贷款|0.000", "0|000001|" + number + "||0.000",
                         "1|600004|" + number + "|停牌 | 复牌 &amp; 其他 |0.000"}));
        EXPECT_EQ(outcome.messages, Lines{"主营业务数据更新完毕！"});
        EXPECT_EQ(outcome.countLabels, (Lines{"[1/3]", "[2/3]", "[3/3]"}));
        EXPECT_EQ(outcome.percentLabels.back(), "已完成：100%");
        EXPECT_EQ(outcome.startCaption, "开 始");
        EXPECT_FALSE(outcome.running);
    }
    const Lines targets = site.targets();
    ASSERT_EQ(targets.size(), 10u);
    EXPECT_EQ(targets[0],
              "//EM_Finance2014NumericApplication/JS.aspx?type=CT&cmd=C._A&sty=FCOIATA&sortType=(Code)&sortRule=1"
              "&page=1&pageSize=1&&js=var%20FypozwIg={rank:[(x)]"
              // The full-width comma travels as percent-encoded UTF-8.
              "%EF%BC%8C"
              "total:(tot)}&token=e4a81f06b39d52c7a0e6f18b4d92c35a&jsName=quote_123&_g=0.628606915911589"
              "&_=1517381191240");
    EXPECT_EQ(targets[1],
              "//EM_Finance2014NumericApplication/JS.aspx?type=CT&cmd=C._A&sty=FCOIATA&sortType=(Code)&sortRule=1"
              "&page=1&pageSize=3&token=e4a81f06b39d52c7a0e6f18b4d92c35a");
    EXPECT_EQ(Lines(targets.begin() + 2, targets.begin() + 5),
              (Lines{"/ths/600000/company.html", "/ths/000001/company.html", "/ths/600004/company.html"}));
}

TEST(ThsMainBusiness, FailedPagesStillGetRowsAndAreCounted) {
    ThsSite site;
    site.setUniverse({{"1", "600000"}, {"1", "600001"}, {"2", "300001"}});
    site.page("600000", "company", kSixSpans, 404);  // an error page is still read, and counted
    site.page("600001", "company", kSixSpans);
    // 300001 has no route: the server answers 404 with a body that holds no span.
    const Outcome outcome = RunCollector(site, CollectThsMainBusiness);
    EXPECT_EQ(outcome.rows, (Lines{"1|600000|空值|商业银行业务；存贷款|0.000",
                                   "1|600001|空值|商业银行业务；存贷款|0.000", "0|300001|空值||0.000"}));
    EXPECT_EQ(outcome.messages, Lines{"主营业务数据更新完毕！（其中 2 只股票数据获取失败）"});
}

TEST(ThsConcepts, TagValuesJoinedWithATrailingCommaPerStock) {
    ThsSite site;
    site.setUniverse({{"1", "600000"}, {"2", "000001"}, {"2", "000002"}, {"1", "600004"}});
    site.page("600000", "concept", ConceptPage({"X", "Y", "Z"}));
    site.page("000001", "concept", ConceptPage({"MSCI概念", "MSCI概念"}));
    site.page("000002", "concept", ConceptPage({"甲"}), 500);
    site.page("600004", "concept", ConceptPage({}));
    const Outcome outcome = RunCollector(site, CollectThsConcepts, 3);
    EXPECT_EQ(outcome.rows, (Lines{"1|600000|3|X,Y,Z,|0.000", "0|000001|3|MSCI概念,MSCI概念,|0.000",
                                   "0|000002|3|甲,|0.000", "1|600004|3||0.000"}));
    EXPECT_EQ(outcome.messages, Lines{"概念题材数据更新完毕！（其中 1 只股票数据获取失败）"});
    EXPECT_EQ(outcome.countLabels.back(), "[4/4]");
}

TEST(ThsMainBusinessAndConcepts, TwoPassesCountOnAndAlwaysWriteTwoAndThree) {
    ThsSite site;
    site.setUniverse({{"1", "600000"}, {"2", "000001"}});
    site.page("600000", "company", kSixSpans);
    site.page("000001", "company", CompanyPage({}));
    site.page("600000", "concept", ConceptPage({"A", "B"}));
    site.page("000001", "concept", ConceptPage({"C"}));
    for (const int item : {1, 7}) {  // the selector keeps an item chosen under category 2
        const Outcome outcome = RunCollector(site, CollectThsMainBusinessAndConcepts, item);
        EXPECT_EQ(outcome.rows, (Lines{"1|600000|2|商业银行业务；存贷款|0.000", "0|000001|2||0.000",
                                       "1|600000|3|A,B,|0.000", "0|000001|3|C,|0.000"}));
        EXPECT_EQ(outcome.countLabels, (Lines{"[1/4]", "[2/4]", "[3/4]", "[4/4]"}));
        EXPECT_EQ(outcome.percentLabels, (Lines{"已完成：25%", "已完成：50%", "已完成：75%", "已完成：100%"}));
        EXPECT_EQ(outcome.messages, Lines{"［主营业务＋主题投资］数据更新完毕！"});
        EXPECT_EQ(outcome.startCaption, "开 始");
    }
    EXPECT_EQ(site.quoteListRequests(), 8);
}

TEST(ThsMainBusinessAndConcepts, ShortFirstPassEndsBeforeTheConcepts) {
    ThsSite site;
    site.setUniverse({{"1", "600000"}, {"2", "000001"}});
    site.setTotal("3");
    site.page("600000", "company", kSixSpans);
    site.page("000001", "company", kSixSpans);
    const Outcome outcome = RunCollector(site, CollectThsMainBusinessAndConcepts);
    EXPECT_EQ(outcome.rows.size(), 2u);
    EXPECT_EQ(outcome.messages, Lines{"数据采集未完成：已处理 2 只，共 6 只。已采集的数据仍可导出。"});
    EXPECT_EQ(outcome.startCaption, "开 始");
    EXPECT_FALSE(outcome.running);
    EXPECT_EQ(site.quoteListRequests(), 2);
    EXPECT_EQ(outcome.end, RunEnd::Incomplete);
}

TEST(ThsMainBusinessAndConcepts, UniverseGrownForTheSecondPassFailsTheEndTest) {
    ThsSite site;
    site.setUniverse({{"1", "600000"}, {"2", "000001"}});
    site.setSecondPassUniverse({{"1", "600000"}, {"2", "000001"}, {"1", "600004"}});
    const Outcome outcome = RunCollector(site, CollectThsMainBusinessAndConcepts);
    EXPECT_EQ(outcome.rows.size(), 5u);
    EXPECT_EQ(outcome.countLabels.back(), "[5/6]");
    EXPECT_EQ(outcome.messages, Lines{"数据采集未完成：已处理 5 只，共 6 只。已采集的数据仍可导出。"});
}

TEST(ThsRun, FewerRecordsThanTheTotalEndsIncompleteWithAllRows) {
    ThsSite site;
    site.setUniverse({{"1", "600000"}, {"2", "000001"}});
    site.setTotal("3");
    const Outcome outcome = RunCollector(site, CollectThsConcepts);
    EXPECT_EQ(outcome.rows.size(), 2u);
    EXPECT_EQ(outcome.countLabels.back(), "[2/3]");
    EXPECT_EQ(outcome.messages, Lines{"数据采集未完成：已处理 2 只，共 3 只。已采集的数据仍可导出。"});
    EXPECT_EQ(outcome.startCaption, "开 始");
}

struct UnreadableCase {
    const char* name;
    std::optional<std::string> total;
    int listStatus;
};

class ThsUnreadableUniverse : public testing::TestWithParam<UnreadableCase> {};

TEST_P(ThsUnreadableUniverse, SaysSoWithoutACompletionMessage) {
    for (auto* collector : {CollectThsMainBusinessAndConcepts, CollectThsMainBusiness, CollectThsConcepts}) {
        ThsSite site;
        site.setUniverse({{"1", "600000"}});
        site.setTotal(GetParam().total);
        site.setListStatus(GetParam().listStatus);
        const Outcome outcome = RunCollector(site, collector);
        EXPECT_TRUE(outcome.rows.empty());
        EXPECT_EQ(outcome.messages, Lines{"无法获取股票列表，请检查网络或设置后重试！"});
        EXPECT_EQ(outcome.startCaption, "开 始");
        EXPECT_FALSE(outcome.running);
        EXPECT_EQ(outcome.end, RunEnd::UniverseUnreadable);
    }
}

INSTANTIATE_TEST_SUITE_P(Failures, ThsUnreadableUniverse,
                         testing::Values(UnreadableCase{"NoTotal", std::nullopt, 200},
                                         UnreadableCase{"EmptyTotal", "", 200}, UnreadableCase{"ListFailed", "1", 503}),
                         [](const testing::TestParamInfo<UnreadableCase>& row) { return std::string(row.param.name); });

TEST(ThsRun, EmptyListIsNoSuccess) {
    ThsSite site;
    site.setUniverse({});
    for (const auto collector : {CollectThsMainBusiness, CollectThsMainBusinessAndConcepts}) {
        const Outcome outcome = RunCollector(site, collector);
        EXPECT_TRUE(outcome.rows.empty());
        EXPECT_EQ(outcome.messages, Lines{"股票列表为空，采集未进行。"});
        EXPECT_EQ(outcome.end, RunEnd::NothingCollected);
        EXPECT_EQ(outcome.startCaption, "开 始");
        EXPECT_FALSE(outcome.running);
    }
}

TEST(ThsRun, EveryRequestFailedIsNoSuccess) {
    ThsSite site;
    site.setUniverse({{"1", "600000"}, {"2", "000001"}});
    site.page("600000", "company", "", 500);
    site.page("000001", "company", "", 404);
    const Outcome outcome = RunCollector(site, CollectThsMainBusiness);
    EXPECT_EQ(outcome.rows.size(), 2u) << "the rows stay as the list showed them";
    EXPECT_EQ(outcome.messages, Lines{"数据采集失败：没有任何股票取得数据。"});
    EXPECT_EQ(outcome.end, RunEnd::NothingCollected);
    EXPECT_FALSE(outcome.running);
}

TEST(ThsRun, StopEndsAtTheNextStockWithoutAMessage) {
    ThsSite site;
    site.setUniverse({{"1", "600000"}, {"2", "000001"}, {"1", "600004"}});
    using Collector = void (*)(CollectionRun&);
    for (const auto& [collector, pumps, rows] :
         {std::tuple<Collector, int, size_t>{CollectThsMainBusiness, 2, 1},
          std::tuple<Collector, int, size_t>{CollectThsMainBusinessAndConcepts, 5, 4}}) {
        const Outcome outcome = RunCollector(site, collector, 1, pumps);
        EXPECT_EQ(outcome.rows.size(), rows);
        EXPECT_TRUE(outcome.messages.empty());
        EXPECT_EQ(outcome.startCaption, "开 始");
        EXPECT_FALSE(outcome.running);
        EXPECT_EQ(outcome.end, RunEnd::Stopped);
    }
}

TEST(ThsRun, CodesThatAreNotSixDigitsAreSkippedAndCounted) {
    ThsSite site;
    // Each bad record sits between good ones: none of them may shift the records after it.
    site.setUniverse({{"1", "600000"},
                      {"1", "../x?y=1#"},
                      {"2", "00000"},
                      {"1", "6000001"},
                      {"1", "60000A"},
                      {"1", "6000\r1"},
                      {"1", "\r600005"},
                      {"2", "000001"}});
    site.page("600000", "company", kSixSpans);
    site.page("000001", "company", kSixSpans);
    const Outcome outcome = RunCollector(site, CollectThsMainBusiness);
    EXPECT_EQ(outcome.rows,
              (Lines{"1|600000|空值|商业银行业务；存贷款|0.000", "0|000001|空值|商业银行业务；存贷款|0.000"}));
    EXPECT_EQ(outcome.messages, Lines{"主营业务数据更新完毕！（另有 6 条代码无效的记录被跳过）"});
    EXPECT_EQ(outcome.end, RunEnd::Completed);
    for (const std::string& target : site.targets()) EXPECT_EQ(target.find("%2F"), std::string::npos) << target;
}

TEST(ThsRun, CellsAreCutAt4096BytesOnACharacterBoundaryAndCounted) {
    ThsSite site;
    site.setUniverse({{"1", "600000"}, {"1", "600004"}, {"2", "000001"}});
    std::string longText = "a";
    for (int i = 0; i < 2500; ++i) longText += "中";  // 5,001 GBK bytes; byte 4,096 is a lead byte
    std::string exact(4096, 'b');
    site.page("600000", "company", CompanyPage({"1", "2", "3", "4", "5", longText}));
    site.page("600004", "company", CompanyPage({"1", "2", "3", "4", "5", exact}));
    site.page("000001", "company", CompanyPage({"1", "2", "3", "4", "5", exact + "c"}));
    const Outcome outcome = RunCollector(site, CollectThsMainBusiness);
    ASSERT_EQ(outcome.rows.size(), 3u);
    std::string cut = "a";
    for (int i = 0; i < 2047; ++i) cut += "中";  // 4,095 bytes: the next character would not fit
    EXPECT_EQ(outcome.rows[0], "1|600000|空值|" + cut + "|0.000");
    EXPECT_EQ(outcome.rows[1], "1|600004|空值|" + exact + "|0.000") << "exactly 4,096 bytes stays whole";
    EXPECT_EQ(outcome.rows[2], "0|000001|空值|" + exact + "|0.000");
    EXPECT_EQ(outcome.messages, Lines{"主营业务数据更新完毕！（有 2 个单元格超过 4096 字节，已截断）"});
}

TEST(ThsRun, BeijingCodesTakeFlagTwoFromTheCode) {
    ThsSite site;
    site.setUniverse({{"2", "430047"},
                      {"2", "830799"},
                      {"2", "873001"},
                      {"2", "920001"},
                      {"2", "921001"},
                      {"1", "900901"},
                      {"2", "000001"}});
    const Outcome outcome = RunCollector(site, CollectThsConcepts);
    std::vector<std::string> flags;
    for (const std::string& row : outcome.rows) flags.push_back(row.substr(0, row.find('|')));
    EXPECT_EQ(flags, (std::vector<std::string>{"2", "2", "2", "2", "2", "1", "0"}));
}

}  // namespace
