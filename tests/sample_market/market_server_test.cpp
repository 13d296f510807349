#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "sample_market.h"
#include "sources/legacy/regex_object.h"
#include "web/gbk_codec.h"

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kQuoteToken = "e4a81f06b39d52c7a0e6f18b4d92c35a";
constexpr const char* kDataToken = "9c3e07ba51d84f26e0b7a93c15d6842f";

// The first quote-list request exactly as the collectors send it; the full-width comma is
// given by the caller, since clients send it raw or percent-encoded.
std::string TotalTarget(const std::string& comma = "，", const std::string& token = kQuoteToken) {
    return "//EM_Finance2014NumericApplication/JS.aspx?type=CT&cmd=C._A&sty=FCOIATA&sortType=(Code)&sortRule=1"
           "&page=1&pageSize=1&&js=var%20FypozwIg={rank:[(x)]" +
           comma + "total:(tot)}&token=" + token + "&jsName=quote_123&_g=0.628606915911589&_=1517381191240";
}

std::string RecordsTarget(const std::string& pageSize, const std::string& token = kQuoteToken) {
    return "//EM_Finance2014NumericApplication/JS.aspx?type=CT&cmd=C._A&sty=FCOIATA&sortType=(Code)&sortRule=1"
           "&page=1&pageSize=" +
           pageSize + "&token=" + token;
}

std::string DataApiTarget(const std::string& ps, const std::string& token = kDataToken) {
    return "/em_mutisvcexpandinterface/api/js/get?type=QGQP_LB&token=" + token + "&cmd=&st=Code&sr=1&p=1&ps=" + ps +
           "&filter=&rt=52791469";
}

const std::string kRecordPattern = [] {
    std::string p = "\"";
    for (int i = 0; i < 26; ++i) p += i == 0 ? "(.*?)" : ",(.*?)";
    return p + "\"";
}();

// One HTTP/1.1 connection driven by hand, so tests see exactly how an answer ends and can
// send a request line byte for byte.
class RawConnection {
public:
    enum class End { Complete, Closed, Reset, TimedOut };
    struct Answer {
        End end = End::Closed;
        int status = 0;
        std::string headers;
        std::string body;
    };

    explicit RawConnection(int port) {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawConnection() { close(m_fd); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return m_connected; }

    Answer get(const std::string& target, int timeoutMs = 5000) {
        const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: */*\r\n\r\n";
        Answer answer;
        if (send(m_fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
            return answer;
        std::size_t headerEnd = std::string::npos;
        std::size_t length = 0;
        while (true) {
            if (headerEnd != std::string::npos && m_buffer.size() >= headerEnd + 4 + length) break;
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, timeoutMs) == 0) {
                answer.end = End::TimedOut;
                return answer;
            }
            char chunk[65536];
            const ssize_t got = recv(m_fd, chunk, sizeof chunk, 0);
            if (got <= 0) {
                answer.end = got < 0 && errno == ECONNRESET ? End::Reset : End::Closed;
                if (headerEnd != std::string::npos) answer.body = m_buffer.substr(headerEnd + 4);
                return answer;
            }
            m_buffer.append(chunk, static_cast<std::size_t>(got));
            if (headerEnd == std::string::npos && (headerEnd = m_buffer.find("\r\n\r\n")) != std::string::npos) {
                answer.headers = m_buffer.substr(0, headerEnd);
                answer.status = std::atoi(answer.headers.substr(9, 3).c_str());
                const std::size_t at = answer.headers.find("Content-Length: ");
                length = at == std::string::npos ? 0 : std::stoul(answer.headers.substr(at + 16));
            }
        }
        answer.end = End::Complete;
        answer.body = m_buffer.substr(headerEnd + 4, length);
        m_buffer.erase(0, headerEnd + 4 + length);
        return answer;
    }

private:
    int m_fd = -1;
    bool m_connected = false;
    std::string m_buffer;
};

RawConnection::Answer Get(int port, const std::string& target, int timeoutMs = 5000) {
    RawConnection connection(port);
    return connection.get(target, timeoutMs);
}

SampleMarketOptions Market(int stocks, int totalOffset = 0) {
    SampleMarketOptions options;
    options.stocks = stocks;
    options.seed = 11;
    options.totalOffset = totalOffset;
    return options;
}

// What a collector reads from the two quote-list answers: the total and the records.
struct QuoteListReading {
    std::string total;
    std::vector<std::pair<std::string, std::string>> records;  // market digit, code
};

QuoteListReading ReadQuoteList(int port, const std::string& comma = "，") {
    QuoteListReading reading;
    RegexObject regex;
    regex.Search("total:(.*?)}", Utf8ToGbk(Get(port, TotalTarget(comma)).body));
    reading.total = regex.SubMatchText(1, 1);
    regex.Search(kRecordPattern, Utf8ToGbk(Get(port, RecordsTarget(reading.total)).body));
    for (int i = 1; i <= regex.MatchCount(); ++i)
        reading.records.emplace_back(regex.SubMatchText(i, 1), regex.SubMatchText(i, 2));
    return reading;
}

std::filesystem::path TempPath(const std::string& name) {
    return std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()));
}

class QuoteListTotal : public testing::TestWithParam<int> {};

}  // namespace

TEST_P(QuoteListTotal, SaysTheOffsetMoreThanTheRecordsServed) {
    const int offset = GetParam();
    SampleMarket market(Market(120, offset));
    ASSERT_TRUE(market.start());
    const QuoteListReading reading = ReadQuoteList(market.port());
    EXPECT_EQ(reading.total, std::to_string(120 + offset));
    ASSERT_EQ(reading.records.size(), 120u);
    for (std::size_t i = 0; i < reading.records.size(); ++i) {
        EXPECT_EQ(reading.records[i].first, market.stocks()[i].marketDigit);
        EXPECT_EQ(reading.records[i].second, market.stocks()[i].code);
    }
}

INSTANTIATE_TEST_SUITE_P(Offsets, QuoteListTotal, testing::Values(0, 3, -3));

TEST(SampleMarketServer, FullWidthCommaArrivesRawOrEncoded) {
    SampleMarket market(Market(30));
    ASSERT_TRUE(market.start());
    for (const std::string comma : {"，", "%EF%BC%8C", "%A3%AC", "\xA3\xAC"}) {
        const RawConnection::Answer answer = Get(market.port(), TotalTarget(comma));
        EXPECT_EQ(answer.status, 200);
        EXPECT_TRUE(answer.body.starts_with("var FypozwIg={rank:[\"")) << answer.body;
        EXPECT_TRUE(answer.body.ends_with("]，total:30}")) << answer.body;
    }
}

TEST(SampleMarketServer, QuoteListServesThePageSizeAskedFor) {
    SampleMarket market(Market(40));
    ASSERT_TRUE(market.start());
    RegexObject regex;
    const std::vector<std::pair<std::string, int>> cases = {{"7", 7}, {"40", 40}, {"400", 40}, {"1", 1}};
    for (const auto& [size, expected] : cases) {
        regex.Search(kRecordPattern, Utf8ToGbk(Get(market.port(), RecordsTarget(size)).body));
        EXPECT_EQ(regex.MatchCount(), expected) << size;
    }
}

TEST(SampleMarketServer, WrongTokensGetNoData) {
    SampleMarket market(Market(30));
    ASSERT_TRUE(market.start());
    const std::string total = Get(market.port(), TotalTarget("，", "0000")).body;
    EXPECT_EQ(total.find("total:"), std::string::npos) << total;
    RegexObject regex;
    regex.Search(kRecordPattern, Get(market.port(), RecordsTarget("30", "0000")).body);
    EXPECT_EQ(regex.MatchCount(), 0);
    const Json list = Json::parse(Get(market.port(), DataApiTarget("30", "0000")).body);
    EXPECT_FALSE(list.is_array());
}

TEST(SampleMarketServer, DataApiListIsTheQuoteListsStocksWithTheCostFields) {
    SampleMarket market(Market(150));
    ASSERT_TRUE(market.start());
    const Json page = Json::parse(Get(market.port(), DataApiTarget("10")).body);
    ASSERT_TRUE(page.is_array());
    EXPECT_EQ(page.size(), 10u);
    const Json list = Json::parse(Get(market.port(), DataApiTarget("150")).body);
    ASSERT_EQ(list.size(), 150u);
    std::map<std::string, int> forms;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const SampleStock& s = market.stocks()[i];
        EXPECT_EQ(list[i]["Code"], s.code);
        const std::pair<const char*, const SampleField*> fields[] = {
            {"TotalScore", &s.cost.totalScore}, {"JGCYD", &s.cost.jgcyd},
            {"JGCYDType", &s.cost.jgcydType},   {"ZLCB", &s.cost.zlcb},
            {"ZLCB20R", &s.cost.zlcb20r},       {"ZLCB60R", &s.cost.zlcb60r}};
        for (const auto& [key, field] : fields) {
            switch (field->form) {
                case SampleField::Form::Missing:
                    EXPECT_FALSE(list[i].contains(key)) << s.code << key;
                    ++forms["missing"];
                    break;
                case SampleField::Form::Number:
                    ASSERT_TRUE(list[i][key].is_number()) << s.code << key;
                    EXPECT_EQ(list[i][key].dump(), field->text) << s.code << key;
                    ++forms[std::string(key) == "TotalScore" ? "score number" : "number"];
                    break;
                case SampleField::Form::Text:
                    ASSERT_TRUE(list[i][key].is_string()) << s.code << key;
                    EXPECT_EQ(list[i][key], field->text) << s.code << key;
                    ++forms[field->text.empty() ? "empty" : std::string(key) == "TotalScore" ? "score text" : "text"];
                    break;
            }
        }
    }
    for (const char* form : {"missing", "empty", "number", "text", "score number", "score text"})
        EXPECT_GT(forms[form], 0) << form;
}

TEST(SampleMarketServer, ServesThsPagesInGbkAndF10InUtf8) {
    SampleMarket market(Market(60));
    ASSERT_TRUE(market.start());
    const SampleStock& shanghai = *market.findStock("600000");
    const SampleStock* beijing = nullptr;
    for (const SampleStock& s : market.stocks())
        if (s.exchangePrefix == "bj") beijing = &s;
    ASSERT_NE(beijing, nullptr);

    const RawConnection::Answer company = Get(market.port(), "/600000/company.html");
    EXPECT_EQ(company.status, 200);
    EXPECT_NE(company.headers.find("charset=gbk"), std::string::npos);
    EXPECT_EQ(company.body, market.companyPage("600000"));
    EXPECT_EQ(Get(market.port(), "/600000/concept.html").body, market.conceptPage("600000"));
    const RawConnection::Answer unknown = Get(market.port(), "/999999/company.html");
    EXPECT_EQ(unknown.status, 404);
    EXPECT_NE(GbkToUtf8(unknown.body).find("页面不存在"), std::string::npos);

    for (const std::string prefix : {"", "/PC_HSF10"}) {
        const std::string path = prefix + "/ShareholderResearch/ShareholderResearchAjax?code=";
        const Json doc = Json::parse(Get(market.port(), path + "sh600000").body);
        ASSERT_TRUE(doc.contains("sdltgd")) << prefix;
        EXPECT_EQ(doc["sdltgd"].empty(), shanghai.holders.empty());
        EXPECT_TRUE(Json::parse(Get(market.port(), path + "bj" + beijing->code).body).contains("sdltgd"));
        EXPECT_FALSE(Json::parse(Get(market.port(), path + "sz600000").body).contains("sdltgd"));
        EXPECT_FALSE(Json::parse(Get(market.port(), path + "sz" + beijing->code).body).contains("sdltgd"));
    }
}

TEST(SampleMarketServer, OneConnectionServesManyRequests) {
    SampleMarket market(Market(30));
    ASSERT_TRUE(market.start());
    RawConnection connection(market.port());
    ASSERT_TRUE(connection.connected());
    for (int i = 0; i < 30; ++i) {
        const std::string& code = market.stocks()[static_cast<std::size_t>(i)].code;
        const RawConnection::Answer answer = connection.get("/" + code + "/company.html");
        ASSERT_EQ(answer.end, RawConnection::End::Complete) << i;
        ASSERT_EQ(answer.body, market.companyPage(code)) << i;
    }
}

TEST(SampleMarketServer, SettingsPointAtTheMarket) {
    SampleMarket market(Market(10));
    ASSERT_TRUE(market.start());
    const std::string host = "127.0.0.1:" + std::to_string(market.port());
    EXPECT_EQ(market.settingsIni(), "SourceProfile=legacy\nQuoteListHost=" + host + "\nQuoteListToken=" + kQuoteToken +
                                        "\nThsF10Host=" + host + "\nDataApiHost=" + host + "\nDataApiToken=" +
                                        kDataToken + "\nF10Host=" + host + "\nPauseMilliseconds=0\n");
}

TEST(SampleMarketServer, LatencyDelaysEveryAnswer) {
    SampleMarketOptions options = Market(10);
    options.latencyMs = 150;
    SampleMarket market(options);
    ASSERT_TRUE(market.start());
    for (const std::string& target : {TotalTarget(), std::string("/600000/company.html")}) {
        const auto begin = std::chrono::steady_clock::now();
        EXPECT_EQ(Get(market.port(), target).status, 200);
        EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(150)) << target;
    }
}

// Faults hit the per-stock requests only, every kind about as often as the others, and each
// answer ends the way its log line says.
TEST(SampleMarketFaults, EachKindHappensAtItsRateAndEndsAsLogged) {
    const std::filesystem::path logPath = TempPath("sample-market-faults.log");
    SampleMarketOptions options = Market(150);
    options.failRate = 0.4;
    // Far apart, so a slow answer on a loaded machine is never taken for a silent one.
    options.silenceMs = 20000;
    options.logFile = logPath.string();
    SampleMarket market(options);
    ASSERT_TRUE(market.start());

    std::vector<std::string> targets;
    for (const SampleStock& s : market.stocks()) {
        targets.push_back("/" + s.code + "/company.html");
        targets.push_back("/" + s.code + "/concept.html");
        targets.push_back("/ShareholderResearch/ShareholderResearchAjax?code=" + s.exchangePrefix + s.code);
    }
    auto expectedBody = [&](const std::string& target) {
        if (target.find("company") != std::string::npos) return market.companyPage(target.substr(1, 6));
        if (target.find("concept") != std::string::npos) return market.conceptPage(target.substr(1, 6));
        return market.shareholderResearch(target.substr(target.size() - 8));
    };
    // Several clients at once, so silent answers overlap and cannot starve the rest.
    std::map<std::string, std::string> observed;
    std::mutex mutex;
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < 16; ++c) {
        clients.emplace_back([&] {
            for (std::size_t i = next++; i < targets.size(); i = next++) {
                const RawConnection::Answer a = Get(market.port(), targets[i], 1500);
                std::string kind;
                if (a.end == RawConnection::End::TimedOut && a.status == 0)
                    kind = "silence";
                else if (a.end == RawConnection::End::Reset)
                    kind = "reset";
                else if (a.end == RawConnection::End::Closed && a.status == 200)
                    kind = "truncate";
                else if (a.end == RawConnection::End::Complete && a.status == 500)
                    kind = "error";
                else if (a.end == RawConnection::End::Complete && a.status == 200)
                    kind = a.body == expectedBody(targets[i]) ? "-" : "garbage";
                else
                    kind = "unexpected";
                std::lock_guard lock(mutex);
                observed[targets[i]] = kind;
            }
        });
    }
    for (std::thread& t : clients) t.join();

    // The universe requests never fail, and the market is still up.
    EXPECT_EQ(ReadQuoteList(market.port()).records.size(), 150u);
    EXPECT_EQ(Json::parse(Get(market.port(), DataApiTarget("150")).body).size(), 150u);

    std::map<std::string, int> counts;
    for (const auto& [target, kind] : observed) ++counts[kind];
    const double faulted = static_cast<double>(targets.size()) * 0.4;
    for (const char* kind : {"error", "reset", "silence", "truncate", "garbage"}) {
        EXPECT_GT(counts[kind], faulted / 5 * 0.5) << kind;
        EXPECT_LT(counts[kind], faulted / 5 * 1.5) << kind;
    }
    EXPECT_GT(counts["-"], static_cast<double>(targets.size()) * 0.5);
    EXPECT_EQ(counts["unexpected"], 0);

    market.stop();  // silent answers still pending end now, and their lines are written
    std::ifstream log(logPath);
    std::map<std::string, std::string> logged;
    std::string line;
    int lines = 0;
    while (std::getline(log, line)) {
        ++lines;
        const std::size_t tab = line.rfind('\t');
        logged[line.substr(0, line.find('\t'))] = line.substr(tab + 1);
    }
    EXPECT_EQ(lines, static_cast<int>(market.requests().size()));
    for (const auto& [target, kind] : observed) EXPECT_EQ(logged[target], kind) << target;
    std::filesystem::remove(logPath);
}

TEST(SampleMarketFaults, StopReturnsWhileAnswersAreHeldSilent) {
    SampleMarketOptions options = Market(20);
    options.failRate = 1.0;
    options.failKinds = "silence";
    options.silenceMs = 120000;
    SampleMarket market(options);
    ASSERT_TRUE(market.start());
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(std::make_unique<RawConnection>(market.port()));
        EXPECT_EQ(held.back()->get("/600000/company.html", 100).end, RawConnection::End::TimedOut);
    }
    const auto begin = std::chrono::steady_clock::now();
    market.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(10));
}
