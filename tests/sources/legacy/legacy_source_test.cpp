#include "sources/legacy/legacy_source.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "sources/legacy/requests.h"
#include "sources/make_source.h"
#include "sources/market_codes.h"
#include "support/loopback_server.h"
#include "web/gbk_codec.h"

namespace {

TEST(LegacyRequests, CodesArePercentEncodedInEveryAddress) {
    Settings settings;
    settings.thsF10Host = "127.0.0.1:8080/ths";
    settings.f10Host = "127.0.0.1:8080/f10";
    EXPECT_EQ(ThsPageUrl(settings, "../x?y=1#", "company.html"),
              "http://127.0.0.1:8080/ths/..%2Fx%3Fy%3D1%23/company.html");
    EXPECT_EQ(ShareholderResearchUrl(settings, "sz", "1&code=sh600000#x"),
              "http://127.0.0.1:8080/f10/ShareholderResearch/ShareholderResearchAjax?code=sz1%26code%3Dsh600000%23x");
    EXPECT_EQ(ThsPageUrl(settings, "600000", "concept.html"), "http://127.0.0.1:8080/ths/600000/concept.html");
}

struct CodeCase {
    const char* code;
    bool valid;
};

class StockCodeCheck : public testing::TestWithParam<CodeCase> {};

TEST_P(StockCodeCheck, SixAsciiDigitsExactly) {
    EXPECT_EQ(IsStockCode(GetParam().code), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(Table, StockCodeCheck,
                         testing::Values(CodeCase{"600000", true}, CodeCase{"000001", true}, CodeCase{"920001", true},
                                         CodeCase{"60000", false},     // five digits
                                         CodeCase{"6000001", false},   // seven
                                         CodeCase{"60000A", false},    // a letter
                                         CodeCase{"ABCDEF", false},    //
                                         CodeCase{"6000\r1", false},   // a CR inside
                                         CodeCase{"600000\r", false},  // a CR after
                                         CodeCase{" 60000", false},    // a space
                                         CodeCase{"", false},
                                         CodeCase{"\xA3\xB6\xA3\xB0\xA3\xB0", false}));  // full-width digits, GBK

std::string Record(const std::string& digit, const std::string& code) {
    std::string text = digit + "," + code + ",N";
    for (int field = 4; field <= 26; ++field) text += "," + std::to_string(field);
    return "\"" + text + "\"";
}

TEST(QuoteListRecords, ABadCodeIsOneSkippedRecordNotAShift) {
    const std::string body = "([" + Record("1", "600000") + "," + Record("2", "0000\r1") + "," + Record("2", "000002") +
                             "," + Record("2", "60000") + "," + Record("2", "830799") + "," + Record("1", "600004") +
                             "])";
    RegexObject regex;
    const Universe universe = QuoteListRecords(body, regex);
    std::vector<std::string> stocks;
    for (const UniverseStock& stock : universe.stocks) stocks.push_back(stock.marketFlag + "|" + stock.code);
    EXPECT_EQ(stocks, (std::vector<std::string>{"1|600000", "0|000002", "2|830799", "1|600004"}));
    EXPECT_EQ(universe.skippedRecords, 2);
}

TEST(QuoteListRecords, BeijingCodesTakeTheirFlagFromTheCode) {
    const std::string body = "([" + Record("2", "430047") + "," + Record("2", "873001") + "," + Record("0", "920001") +
                             "," + Record("2", "921001") + "," + Record("1", "900901") + "," + Record("2", "300001") +
                             "])";
    RegexObject regex;
    std::vector<std::string> flags;
    for (const UniverseStock& stock : QuoteListRecords(body, regex).stocks) flags.push_back(stock.marketFlag);
    EXPECT_EQ(flags, (std::vector<std::string>{"2", "2", "2", "2", "1", "0"}));
}

// A server that accepts and never answers; `closed` tells whether the client gave up first.
struct SilentServer {
    SilentServer() {
        server.route("//EM_Finance2014NumericApplication/JS.aspx",
                     [this](const RecordedRequest&, LoopbackServer::Reply& reply) {
                         if (reply.waitForClose(std::chrono::seconds(8))) closed = true;
                     });
    }
    LoopbackServer server;
    std::atomic<bool> closed{false};
};

TEST(MakeStockSource, TheRequestTimeoutSettingReachesEveryLegacyRequest) {
    SilentServer silent;
    Settings settings;
    settings.sourceProfile = "legacy";
    settings.requestTimeoutSeconds = 1;
    settings.quoteListHost = "127.0.0.1:" + std::to_string(silent.server.port());
    std::atomic<bool> stop{false};
    const auto source = MakeStockSource(settings, &stop, {});
    const Sourced<Universe> universe = source->universe(UniverseKind::QuoteList);
    EXPECT_EQ(universe.status, SourceStatus::Failed);
    EXPECT_EQ(source->requestCount(), 1);
    ASSERT_TRUE(
        silent.server.waitForRequests("//EM_Finance2014NumericApplication/JS.aspx", 1, std::chrono::seconds(1)));
    // The server is still waiting when the client, after its one second, hangs up.
    for (int i = 0; i < 100 && !silent.closed; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(silent.closed);
}

}  // namespace
