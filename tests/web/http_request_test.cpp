#include "web/http_request.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback_server.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kUserAgent = "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
const std::string kContentType = "Content-Type: application/x-www-form-urlencoded";
// "ann:s3cret" in Basic form
const std::string kBasicAnn = "Basic YW5uOnMzY3JldA==";

// A self-signed certificate for 127.0.0.1 that no trust store knows.
constexpr const char* kUntrustedCertificate =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIBkDCCATagAwIBAgIUdB3UCTJ64iXuNFGMuQ3+DWsBuhwwCgYIKoZIzj0EAwIw\n"
    "FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIyMjAzMTQxMFoYDzIxMjYxMTI4\n"
    "MDMxNDEwWjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO\n"
    "PQMBBwNCAAQaiQ0xMkecQPW3UeQbm9cs4zsZfiZndsF8sylmKr5tTU4yisUbEPWV\n"
    "3TW4iGrVXOFFzG8O66Q/AeXhmpR0rX6oo2QwYjAdBgNVHQ4EFgQUe73t4HmnB0zU\n"
    "Kk7DJjuLeutIjwcwHwYDVR0jBBgwFoAUe73t4HmnB0zUKk7DJjuLeutIjwcwDwYD\n"
    "VR0TAQH/BAUwAwEB/zAPBgNVHREECDAGhwR/AAABMAoGCCqGSM49BAMCA0gAMEUC\n"
    "IHPEuOK3qufKVB3y/QhmQ6oLZe75Jfpgyb6ABb7HIk+PAiEA3rx5wj6eAMLcSdrw\n"
    "jOYjsCorEZ1XSdDLNTrfyhA39cs=\n"
    "-----END CERTIFICATE-----\n";
constexpr const char* kUntrustedKey =
    "-----BEGIN PRIVATE KEY-----\n"
    "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgmNuN4GEDn1Tn5nw1\n"
    "VjAfpn6Jlj9kMM+N3P6/Ju7y0nShRANCAAQaiQ0xMkecQPW3UeQbm9cs4zsZfiZn\n"
    "dsF8sylmKr5tTU4yisUbEPWV3TW4iGrVXOFFzG8O66Q/AeXhmpR0rX6o\n"
    "-----END PRIVATE KEY-----\n";

template <class Case>
std::string CaseName(const testing::TestParamInfo<Case>& row) {
    return row.param.name;
}

std::string BinaryBody() {
    std::string body;
    for (int round = 0; round < 64; ++round) {
        for (int byte = 0; byte < 256; ++byte) body += static_cast<char>(byte);
    }
    return body;
}

// Sends `total` body bytes with no length announced; the end of the stream ends the body.
void StreamBody(LoopbackServer::Reply& reply, size_t total, const std::string& head) {
    if (!reply.send(head)) return;
    const std::string chunk(1 << 16, 'x');
    while (total > 0) {
        const size_t now = std::min(total, chunk.size());
        if (!reply.send(std::string_view(chunk).substr(0, now))) return;
        total -= now;
    }
}

class HttpRequestTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_server = new LoopbackServer;
        LoopbackServer& server = *s_server;
        server.route("/echo", [](const RecordedRequest& request, LoopbackServer::Reply& reply) {
            if (request.method == "HEAD") {
                reply.send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n");
            } else {
                reply.send(LoopbackServer::response(200, "ok"));
            }
        });
        server.route("/binary", LoopbackServer::response(200, BinaryBody(), {"Content-Type: image/png"}));
        server.route("/broken", LoopbackServer::response(500, "server trouble"));
        server.route("/cookies",
                     LoopbackServer::response(
                         200, "fed", {"set-cookie: s=9; path=/", "X-Other: 1", "Set-Cookie: a=1; Path=/; HttpOnly"}));
        server.route("/redirect", LoopbackServer::response(302, "moved", {"Location: /landing"}));
        server.route("/landing", LoopbackServer::response(200, "landed"));
        server.route("/loop", LoopbackServer::response(302, "again", {"Location: /loop"}));
        server.route("/cut", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly ten b");
        server.route("/garbage", "this is not http\r\n\r\n");
        for (const char* path : {"/silent/timeout", "/silent/abort"}) {
            server.route(path, [](const RecordedRequest&, LoopbackServer::Reply& reply) { reply.waitForClose(60s); });
        }
        server.route("/trickle", [](const RecordedRequest&, LoopbackServer::Reply& reply) {
            if (!reply.send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n")) return;
            while (reply.send("x") && !reply.waitForClose(200ms)) {
            }
        });
        const std::string closeDelimited = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
        server.route("/big/exact", [closeDelimited](const RecordedRequest&, LoopbackServer::Reply& reply) {
            StreamBody(reply, kMaxResponseBytes, closeDelimited);
        });
        server.route("/big/over", [closeDelimited](const RecordedRequest&, LoopbackServer::Reply& reply) {
            StreamBody(reply, kMaxResponseBytes + 1, closeDelimited);
        });
        server.route("/big/declared", [](const RecordedRequest&, LoopbackServer::Reply& reply) {
            StreamBody(reply, kMaxResponseBytes + 1,
                       "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kMaxResponseBytes + 1) + "\r\n\r\n");
        });
        server.route("/proxy-auth", [](const RecordedRequest& request, LoopbackServer::Reply& reply) {
            if (request.hasHeader("Proxy-Authorization")) {
                reply.send(LoopbackServer::response(200, "via proxy"));
            } else {
                reply.send(LoopbackServer::response(407, "who are you", {"Proxy-Authenticate: Basic realm=\"p\""}));
            }
        });
        server.route("/server-auth", [](const RecordedRequest& request, LoopbackServer::Reply& reply) {
            if (request.hasHeader("Authorization")) {
                reply.send(LoopbackServer::response(200, "welcome"));
            } else {
                reply.send(LoopbackServer::response(401, "who are you", {"WWW-Authenticate: Basic realm=\"s\""}));
            }
        });

        // Bound but never listening: a connection attempt is refused at once, and no other
        // program can take the port while the tests run.
        s_refusedSocket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(s_refusedSocket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::getsockname(s_refusedSocket, reinterpret_cast<sockaddr*>(&address), &length);
        s_refusedPort = ntohs(address.sin_port);
    }

    static void TearDownTestSuite() {
        delete s_server;
        s_server = nullptr;
        ::close(s_refusedSocket);
    }

public:
    static LoopbackServer& server() { return *s_server; }
    static std::string url(std::string_view path) { return s_server->url(path); }
    static std::string hostLine() { return "Host: 127.0.0.1:" + std::to_string(s_server->port()); }
    static std::string refusedUrl() { return "http://127.0.0.1:" + std::to_string(s_refusedPort) + "/"; }

    // The one request that reached `path` in this test (each test uses its own query).
    static RecordedRequest onlyRequest(std::string_view path, std::string_view target) {
        RecordedRequest found;
        int count = 0;
        for (const RecordedRequest& r : s_server->requestsTo(path)) {
            if (r.target == target) found = r, ++count;
        }
        EXPECT_EQ(count, 1) << target;
        return found;
    }

protected:
    static void expectFailed(const std::string& body, const HttpExchange& io) {
        EXPECT_TRUE(body.empty()) << body.size() << " bytes";
        EXPECT_EQ(io.status, 0);
        EXPECT_EQ(io.responseHeaders, "");
        EXPECT_EQ(io.newCookies, "");
    }

    static inline LoopbackServer* s_server = nullptr;
    static inline int s_refusedSocket = -1;
    static inline int s_refusedPort = 0;
};

TEST_F(HttpRequestTest, DefaultCallSendsExactlyTheFiveLinesAfterHost) {
    const std::string target = url("/echo?default");
    HttpExchange io;
    EXPECT_EQ(HttpRequest(target, {}, &io), "ok");
    EXPECT_EQ(io.status, 200);

    const std::vector<std::string> fiveLines = {"Accept: */*", "Referer: " + target, "Accept-Language: zh-cn",
                                                kUserAgent, kContentType};
    RecordedRequest sent = onlyRequest("/echo", "/echo?default");
    EXPECT_EQ(sent.method, "GET");
    std::vector<std::string> expected = {hostLine()};
    expected.insert(expected.end(), fiveLines.begin(), fiveLines.end());
    EXPECT_EQ(sent.headerLines, expected);
    EXPECT_EQ(io.headers, fiveLines[0] + "\r\n" + fiveLines[1] + "\r\n" + fiveLines[2] + "\r\n" + fiveLines[3] +
                              "\r\n" + fiveLines[4]);
}

TEST_F(HttpRequestTest, NonAsciiInTheUrlTravelsAsPercentEncodedUtf8) {
    // The quote list's address holds a full-width comma (GBK A3 AC) and the Referer stays the URL as given.
    const std::string target = url("/echo?js={rank:[(x)]\xA3\xACtotal:(tot)}&q=a b");
    EXPECT_EQ(HttpRequest(target), "ok");
    RecordedRequest sent = onlyRequest("/echo", "/echo?js={rank:[(x)]%EF%BC%8Ctotal:(tot)}&q=a%20b");
    EXPECT_EQ(sent.method, "GET");
}

TEST_F(HttpRequestTest, WorksWithoutAnExchange) {
    EXPECT_EQ(HttpRequest(url("/echo?no-exchange")), "ok");
}

struct BlockCase {
    const char* name;
    const char* callerBlock;
    // Lines after Host; "{url}" stands for the request URL.
    std::vector<std::string> sentLines;
};

void PrintTo(const BlockCase& c, std::ostream* os) {
    *os << c.name;
}

class CallerHeaderBlock : public HttpRequestTest, public testing::WithParamInterface<BlockCase> {};

TEST_P(CallerHeaderBlock, IsCompletedAndSentLineByLine) {
    const BlockCase& c = GetParam();
    const std::string query = std::string("/echo?") + c.name;
    const std::string target = url(query);
    std::vector<std::string> expected = {hostLine()};
    for (std::string line : c.sentLines) {
        if (size_t at = line.find("{url}"); at != std::string::npos) line.replace(at, 5, target);
        expected.push_back(line);
    }

    HttpExchange io;
    io.headers = c.callerBlock;
    EXPECT_EQ(HttpRequest(target, {}, &io), "ok");
    EXPECT_EQ(onlyRequest("/echo", query).headerLines, expected);
    EXPECT_EQ(io.headers, CompleteHeaderBlock(c.callerBlock, target));
}

INSTANTIATE_TEST_SUITE_P(
    Table, CallerHeaderBlock,
    testing::Values(
        BlockCase{"OneUserAgentLine",
                  "User-Agent: Haldrun/2.5",
                  {"User-Agent: Haldrun/2.5", "Accept: */*", "Referer: {url}", "Accept-Language: zh-cn", kContentType}},
        BlockCase{
            "LowerCaseAcceptLine",
            "accept: text/html",
            {"accept: text/html", "Accept: */*", "Referer: {url}", "Accept-Language: zh-cn", kUserAgent, kContentType}},
        BlockCase{"AllFiveGiven",
                  "Content-Type: text/plain\r\nReferer: http://elsewhere/\r\nAccept: text/*\r\nUser-Agent: "
                  "U\r\nAccept-Language: en",
                  {"Content-Type: text/plain", "Referer: http://elsewhere/", "Accept: text/*", "User-Agent: U",
                   "Accept-Language: en"}},
        BlockCase{"SpacesTrimmedAndEmptyLinesSkipped",
                  "\r\n  X-Pad :\xA1\xA1 a b \xA1\xA1\r\n\r\nX-Tight:v:w\r\n",
                  {"X-Pad: a b", "X-Tight: v:w", "Accept: */*", "Referer: {url}", "Accept-Language: zh-cn", kUserAgent,
                   kContentType}},
        // The block mentions "Accept:" so no Accept line is added, and libcurl must not add its own.
        BlockCase{"AcceptOnlyInsideAValue",
                  "X-Note: Accept: all",
                  {"X-Note: Accept: all", "Referer: {url}", "Accept-Language: zh-cn", kUserAgent, kContentType}},
        BlockCase{"GbkBytesSentAsTheyAre",
                  "X-Name: \xC6\xBD\xB0\xB2",
                  {"X-Name: \xC6\xBD\xB0\xB2", "Accept: */*", "Referer: {url}", "Accept-Language: zh-cn", kUserAgent,
                   kContentType}},
        BlockCase{"EmptyValueSendsNoSuchHeader",
                  "X-Gone:  ",
                  {"Accept: */*", "Referer: {url}", "Accept-Language: zh-cn", kUserAgent, kContentType}}),
    CaseName<BlockCase>);

struct MethodCase {
    const char* name;
    int method;
    const char* sentAs;
    const char* body;
};

void PrintTo(const MethodCase& c, std::ostream* os) {
    *os << c.name;
}

class Method : public HttpRequestTest, public testing::WithParamInterface<MethodCase> {};

TEST_P(Method, IsSentAsMapped) {
    const MethodCase& c = GetParam();
    const std::string query = std::string("/echo?method-") + c.name;
    HttpOptions options;
    options.method = c.method;
    HttpExchange io;
    EXPECT_EQ(HttpRequest(url(query), options, &io), c.body);
    EXPECT_EQ(io.status, 200);
    EXPECT_EQ(onlyRequest("/echo", query).method, c.sentAs);
}

INSTANTIATE_TEST_SUITE_P(Table, Method,
                         testing::Values(MethodCase{"Get", 0, "GET", "ok"}, MethodCase{"Post", 1, "POST", "ok"},
                                         MethodCase{"Head", 2, "HEAD", ""}, MethodCase{"Seven", 7, "GET", "ok"},
                                         MethodCase{"Negative", -1, "GET", "ok"}),
                         CaseName<MethodCase>);

TEST_F(HttpRequestTest, HeadOfAResourceOverTheCapSucceeds) {
    HttpOptions options;
    options.method = 2;
    HttpExchange io;
    EXPECT_EQ(HttpRequest(url("/big/declared"), options, &io), "");
    EXPECT_EQ(io.status, 200);
}

TEST_F(HttpRequestTest, PostSendsItsBodyWithoutExpect) {
    HttpOptions options;
    options.method = 1;
    options.body = "a=1&b=%B0%B2";
    EXPECT_EQ(HttpRequest(url("/echo?post-text"), options), "ok");
    RecordedRequest text = onlyRequest("/echo", "/echo?post-text");
    EXPECT_EQ(text.body, options.body);
    EXPECT_EQ(text.header("Content-Length"), std::to_string(options.body.size()));

    // Large enough that libcurl would otherwise ask for 100-continue first.
    options.bodyBytes = BinaryBody();
    while (options.bodyBytes.size() < 2 * 1024 * 1024) options.bodyBytes += options.bodyBytes;
    EXPECT_EQ(HttpRequest(url("/echo?post-bytes"), options), "ok");
    RecordedRequest bytes = onlyRequest("/echo", "/echo?post-bytes");
    EXPECT_TRUE(bytes.body == options.bodyBytes) << "body bytes differ, " << bytes.body.size() << " received";
    const std::vector<std::string> expected = {hostLine(),
                                               "Accept: */*",
                                               "Referer: " + url("/echo?post-bytes"),
                                               "Accept-Language: zh-cn",
                                               kUserAgent,
                                               kContentType,
                                               "Content-Length: " + std::to_string(options.bodyBytes.size())};
    EXPECT_EQ(bytes.headerLines, expected);
}

struct BodyCase {
    const char* name;
    const char* path;
    std::function<std::string()> body;
    int status;
};

void PrintTo(const BodyCase& c, std::ostream* os) {
    *os << c.name;
}

class ResponseBody : public HttpRequestTest, public testing::WithParamInterface<BodyCase> {};

TEST_P(ResponseBody, IsReturnedByteForByte) {
    HttpExchange io;
    const std::string body = HttpRequest(url(GetParam().path), {}, &io);
    EXPECT_TRUE(body == GetParam().body()) << body.size() << " bytes";
    EXPECT_EQ(io.status, GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ResponseBody,
    testing::Values(BodyCase{"Binary", "/binary", BinaryBody, 200},
                    BodyCase{"ErrorStatus", "/broken", [] { return std::string("server trouble"); }, 500},
                    BodyCase{"NoSuchRoute", "/nowhere", [] { return std::string("no such route"); }, 404},
                    BodyCase{"ExactlyTheCap", "/big/exact", [] { return std::string(kMaxResponseBytes, 'x'); }, 200}),
    CaseName<BodyCase>);

struct FailureCase {
    const char* name;
    std::function<std::string()> url;
    const char* callerBlock = "";
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class Failure : public HttpRequestTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(Failure, GivesAnEmptyBodyAndNoResponse) {
    const FailureCase& c = GetParam();
    const std::string target = c.url();
    HttpExchange io;
    io.cookies = "a = 1;";
    io.headers = c.callerBlock;
    io.newCookies = "stale=1";
    io.responseHeaders = "Stale: 1\r\n";
    io.status = 99;
    expectFailed(HttpRequest(target, {}, &io), io);
    // The remaining steps still ran.
    EXPECT_EQ(io.cookies, "a=1;");
    EXPECT_EQ(io.headers, CompleteHeaderBlock(c.callerBlock, target));
}

INSTANTIATE_TEST_SUITE_P(
    Table, Failure,
    testing::Values(FailureCase{"RefusedPort", [] { return HttpRequestTest::refusedUrl(); }},
                    FailureCase{"RedirectLoop", [] { return HttpRequestTest::url("/loop"); }},
                    FailureCase{"BodyCutShort", [] { return HttpRequestTest::url("/cut"); }},
                    FailureCase{"NotHttp", [] { return HttpRequestTest::url("/garbage"); }},
                    FailureCase{"StreamedBodyOverCap", [] { return HttpRequestTest::url("/big/over"); }},
                    FailureCase{"DeclaredBodyOverCap", [] { return HttpRequestTest::url("/big/declared"); }},
                    FailureCase{"FileScheme", [] { return std::string("file:///etc/hostname"); }},
                    FailureCase{"NotAUrl", [] { return std::string("::not a url::"); }},
                    FailureCase{"HeaderLineWithoutColon", [] { return HttpRequestTest::url("/rejected"); },
                                "X-Fine: 1\r\nno colon here"},
                    FailureCase{"HeaderNameWithSpace", [] { return HttpRequestTest::url("/rejected"); }, "X Bad: 1"},
                    FailureCase{"HeaderValueWithBareLineFeed", [] { return HttpRequestTest::url("/rejected"); },
                                "X-Smuggle: 1\nInjected: 2"}),
    CaseName<FailureCase>);

TEST_F(HttpRequestTest, RedirectIsFollowedUnlessNoRedirect) {
    HttpExchange followed;
    EXPECT_EQ(HttpRequest(url("/redirect"), {}, &followed), "landed");
    EXPECT_EQ(followed.status, 200);
    EXPECT_EQ(followed.responseHeaders, "Content-Length: 6\r\nConnection: close\r\n");

    HttpOptions options;
    options.noRedirect = true;
    HttpExchange kept;
    EXPECT_EQ(HttpRequest(url("/redirect"), options, &kept), "moved");
    EXPECT_EQ(kept.status, 302);
    EXPECT_EQ(kept.responseHeaders, "Location: /landing\r\nContent-Length: 5\r\nConnection: close\r\n");
}

TEST_F(HttpRequestTest, CookiesRoundTrip) {
    HttpExchange io;
    io.cookies = "a=0; z=5;";
    EXPECT_EQ(HttpRequest(url("/cookies"), {}, &io), "fed");
    EXPECT_EQ(io.newCookies, "s=9; a=1");
    EXPECT_EQ(io.cookies, "a=1;z=5;s=9;");
    EXPECT_EQ(io.responseHeaders,
              "Set-Cookie: s=9; path=/\r\nX-Other: 1\r\nSet-Cookie: a=1; Path=/; HttpOnly\r\n"
              "Content-Length: 3\r\nConnection: close\r\n");
    EXPECT_EQ(onlyRequest("/cookies", "/cookies").header("Cookie"), "a=0; z=5;");

    io.headers.clear();
    EXPECT_EQ(HttpRequest(url("/echo?cookie-back"), {}, &io), "ok");
    EXPECT_EQ(io.newCookies, "");
    EXPECT_EQ(io.cookies, "a=1;z=5;s=9;");
    RecordedRequest back = onlyRequest("/echo", "/echo?cookie-back");
    EXPECT_EQ(back.header("Cookie"), "a=1;z=5;s=9;");
}

struct ProxyCase {
    const char* name;
    int credentialFlags;
    const char* path;
    const char* credentialHeader;  // where the credentials must arrive
    const char* body;
};

void PrintTo(const ProxyCase& c, std::ostream* os) {
    *os << c.name;
}

class Proxy : public HttpRequestTest, public testing::WithParamInterface<ProxyCase> {};

TEST_P(Proxy, ReceivesTheRequestAndTheCredentials) {
    const ProxyCase& c = GetParam();
    // A host that cannot resolve: only a proxy can answer for it.
    const std::string target = std::string("http://haldrun.invalid") + c.path + "?" + c.name;
    HttpOptions options;
    options.proxy = "127.0.0.1:" + std::to_string(server().port());
    options.proxyUser = "ann";
    options.proxyPassword = "s3cret";
    options.credentialFlags = c.credentialFlags;
    HttpExchange io;
    EXPECT_EQ(HttpRequest(target, options, &io), c.body);
    EXPECT_EQ(io.status, 200);

    std::vector<RecordedRequest> seen = server().requestsTo(c.path);
    std::erase_if(seen, [&](const RecordedRequest& r) { return r.target != target; });
    ASSERT_FALSE(seen.empty());
    const RecordedRequest& last = seen.back();
    EXPECT_EQ(last.target, target);
    const std::vector<std::string> expected = {"Host: haldrun.invalid",
                                               std::string(c.credentialHeader) + ": " + kBasicAnn,
                                               "Accept: */*",
                                               "Referer: " + target,
                                               "Accept-Language: zh-cn",
                                               kUserAgent,
                                               kContentType};
    EXPECT_EQ(last.headerLines, expected);
}

INSTANTIATE_TEST_SUITE_P(Table, Proxy,
                         testing::Values(ProxyCase{"ForTheProxy", 1, "/proxy-auth", "Proxy-Authorization", "via proxy"},
                                         ProxyCase{"ForTheServer", 0, "/server-auth", "Authorization", "welcome"}),
                         CaseName<ProxyCase>);

TEST_F(HttpRequestTest, EnvironmentProxyIsIgnored) {
    // An empty proxy argument means no proxy, whatever the environment says.
    ::setenv("http_proxy", refusedUrl().c_str(), 1);
    const std::string body = HttpRequest(url("/echo?no-env-proxy"));
    ::unsetenv("http_proxy");
    EXPECT_EQ(body, "ok");
}

TEST_F(HttpRequestTest, KeptRequestObjectCarriesNothingOver) {
    RequestObject kept;
    HttpOptions first;
    first.requestObject = &kept;
    first.method = 1;
    first.noRedirect = true;
    first.proxy = "127.0.0.1:" + std::to_string(server().port());
    first.proxyUser = "ann";
    first.proxyPassword = "s3cret";
    first.credentialFlags = 0;
    EXPECT_EQ(HttpRequest("http://haldrun.invalid/server-auth?kept-first", first), "welcome");
    EXPECT_EQ(HttpRequest("http://haldrun.invalid/cookies?kept-first", first), "fed");

    HttpOptions second;
    second.requestObject = &kept;
    HttpExchange io;
    EXPECT_EQ(HttpRequest(url("/server-auth?kept-second"), second, &io), "who are you");
    EXPECT_EQ(io.status, 401);
    RecordedRequest sent = onlyRequest("/server-auth", "/server-auth?kept-second");
    EXPECT_EQ(sent.method, "GET");
    EXPECT_FALSE(sent.hasHeader("Cookie"));
    EXPECT_FALSE(sent.hasHeader("Authorization"));
    EXPECT_FALSE(sent.hasHeader("Proxy-Authorization"));
}

TEST(HttpsRequest, UntrustedCertificateFailsTheRequest) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("haldrun-tls-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "cert.pem") << kUntrustedCertificate;
    std::ofstream(dir / "key.pem") << kUntrustedKey;
    httplib::SSLServer tls((dir / "cert.pem").c_str(), (dir / "key.pem").c_str());
    ASSERT_TRUE(tls.is_valid());
    tls.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("secret", "text/plain"); });
    const int port = tls.bind_to_any_port("127.0.0.1");
    // Bound and listening already: connections queue until the loop accepts them.
    std::thread serving([&] { tls.listen_after_bind(); });

    // The server itself answers when the certificate is not checked.
    httplib::SSLClient unchecked("127.0.0.1", port);
    unchecked.enable_server_certificate_verification(false);
    auto answer = unchecked.Get("/");
    const bool served = answer && answer->body == "secret";

    HttpExchange io;
    const std::string body = HttpRequest("https://127.0.0.1:" + std::to_string(port) + "/", {}, &io);
    tls.stop();
    serving.join();
    std::filesystem::remove_all(dir);

    ASSERT_TRUE(served);
    EXPECT_EQ(body, "");
    EXPECT_EQ(io.status, 0);
}

TEST_F(HttpRequestTest, SilentServerHoldsTheCallOnlyForTheTimeout) {
    HttpOptions options;
    options.timeoutSeconds = 1;
    HttpExchange io;
    const auto start = Clock::now();
    expectFailed(HttpRequest(url("/silent/timeout"), options, &io), io);
    EXPECT_LT(Clock::now() - start, 5s);
}

TEST_F(HttpRequestTest, TricklingServerIsCutOffByTheOverallCap) {
    HttpOptions options;
    options.timeoutSeconds = 1;  // four phases of one second
    HttpExchange io;
    const auto start = Clock::now();
    expectFailed(HttpRequest(url("/trickle"), options, &io), io);
    EXPECT_LT(Clock::now() - start, 10s);
}

struct TimeoutCase {
    const char* name;
    int timeoutSeconds;
    HttpTimeouts expected;
};

void PrintTo(const TimeoutCase& c, std::ostream* os) {
    *os << c.name;
}

class Timeouts : public testing::TestWithParam<TimeoutCase> {};

TEST_P(Timeouts, FollowTheSecondsGiven) {
    const HttpTimeouts got = TimeoutsFor(GetParam().timeoutSeconds);
    EXPECT_EQ(got.connectMs, GetParam().expected.connectMs);
    EXPECT_EQ(got.idleSeconds, GetParam().expected.idleSeconds);
    EXPECT_EQ(got.totalMs, GetParam().expected.totalMs);
}

INSTANTIATE_TEST_SUITE_P(Table, Timeouts,
                         testing::Values(TimeoutCase{"Default", 0, {15000, 15, 60000}},
                                         TimeoutCase{"MinusFive", -5, {15000, 15, 60000}},
                                         TimeoutCase{"One", 1, {1000, 1, 4000}},
                                         TimeoutCase{"Thirty", 30, {30000, 30, 120000}},
                                         TimeoutCase{"BuiltIn", -1, {60000, 30, 120000}}),
                         CaseName<TimeoutCase>);

TEST_F(HttpRequestTest, AbortEndsAHungCall) {
    std::atomic<bool> abort = false;
    HttpOptions options;
    options.timeoutSeconds = 60;
    options.abort = &abort;
    auto call = std::async(std::launch::async, [&] {
        HttpExchange io;
        std::string body = HttpRequest(url("/silent/abort"), options, &io);
        return std::make_pair(body, io.status);
    });
    ASSERT_TRUE(server().waitForRequests("/silent/abort", 1, 10s));
    const auto start = Clock::now();
    abort = true;
    ASSERT_EQ(call.wait_for(10s), std::future_status::ready);
    EXPECT_LT(Clock::now() - start, 5s);
    const auto [body, status] = call.get();
    EXPECT_EQ(body, "");
    EXPECT_EQ(status, 0);
}

TEST_F(HttpRequestTest, AbortAlreadySetFailsAtOnce) {
    std::atomic<bool> abort = true;
    HttpOptions options;
    options.abort = &abort;
    HttpExchange io;
    expectFailed(HttpRequest(url("/echo?pre-aborted"), options, &io), io);
}

}  // namespace
