#include "sources/current/answer_cause.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "sources/current/backoff.h"
#include "sources/current/paced_get.h"
#include "support/loopback_server.h"
#include "web/gbk_codec.h"

namespace {

using Json = nlohmann::ordered_json;

std::string Datacenter(int code, const char* message) {
    return Json{{"version", "x"}, {"result", nullptr}, {"success", false}, {"message", message}, {"code", code}}.dump();
}

struct CauseCase {
    const char* name;
    Site site;
    int status;  // 0: the route hangs up without answering
    std::string body;
    Cause cause;
};

class Causes : public testing::TestWithParam<CauseCase> {};

TEST_P(Causes, AreReadFromWhatTheServerSent) {
    const CauseCase& c = GetParam();
    LoopbackServer server;
    server.route("/x", [&c](const RecordedRequest&, LoopbackServer::Reply& reply) {
        if (c.status != 0) reply.send(LoopbackServer::response(c.status, c.body));
    });
    PacedGet get(0, nullptr, 5, {});
    const Verdict verdict = Classify(c.site, get.get(server.url("/x")));
    EXPECT_EQ(verdict.cause, c.cause) << CauseName(verdict.cause) << " " << verdict.detail;
}

const std::string kOk =
    Json{{"result", {{"pages", 1}, {"data", Json::array()}, {"count", 0}}}, {"message", "ok"}, {"code", 0}}.dump();

INSTANTIATE_TEST_SUITE_P(
    Envelopes, Causes,
    testing::Values(CauseCase{"Code0", Site::Datacenter, 200, kOk, Cause::Ok},
                    CauseCase{"Code9201", Site::Datacenter, 200, Datacenter(9201, "返回数据为空"), Cause::NoData},
                    CauseCase{"Code9501", Site::Datacenter, 200, Datacenter(9501, "HOLD_CHANGE列不存在"),
                              Cause::ChangedReport},
                    CauseCase{"Code9701", Site::Datacenter, 200, Datacenter(9701, "服务器繁忙"), Cause::Backoff},
                    CauseCase{"Frequent", Site::Datacenter, 200, Datacenter(1, "请求过于频繁"), Cause::Backoff},
                    CauseCase{"OtherCode", Site::Datacenter, 200, Datacenter(1, "?"), Cause::Failed},
                    CauseCase{"NotJson", Site::Datacenter, 200, "<html>", Cause::Failed},
                    CauseCase{"Status503", Site::Datacenter, 503, "", Cause::Backoff},
                    CauseCase{"Hangup", Site::Datacenter, 0, "", Cause::Ban},
                    CauseCase{"Push2Ok", Site::Push2, 200, R"({"rc":0,"data":{"total":0,"diff":[]}})", Cause::Ok},
                    CauseCase{"Push2Rc102", Site::Push2, 200, R"({"rc":102,"data":null})", Cause::Failed},
                    CauseCase{"Push2Status502", Site::Push2, 502, "", Cause::Ban},
                    CauseCase{"Ths401", Site::Ths, 401, "", Cause::Ban},
                    CauseCase{"Ths403", Site::Ths, 403, "<h1>Nginx forbidden.</h1>", Cause::Ban},
                    CauseCase{"Ths429", Site::Ths, 429, "", Cause::Ban},
                    CauseCase{"ThsCaptcha", Site::Ths, 200, Gbk("<html><p>请输入验证码</p></html>"), Cause::Ban},
                    CauseCase{"ThsPage", Site::Ths, 200,
                              Gbk("<strong>主营业务：</strong><span>银行</span><p>验证码</p>"), Cause::Ok},
                    CauseCase{"Ths404", Site::Ths, 404, "", Cause::Failed},
                    CauseCase{"ThsHangup", Site::Ths, 0, "", Cause::Failed}),
    [](const auto& row) { return std::string(row.param.name); });

// A plain HTTP server that answers whatever arrives with a 400 at once, as web servers do.
class PlainPort {
public:
    PlainPort() {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listen, 4);
        socklen_t size = sizeof address;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &size);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] {
            const int connection = ::accept(m_listen, nullptr, nullptr);
            if (connection < 0) return;
            const char kAnswer[] = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            ::send(connection, kAnswer, sizeof kAnswer - 1, 0);
            ::close(connection);
        });
    }
    ~PlainPort() {
        ::shutdown(m_listen, SHUT_RDWR);
        ::close(m_listen);
        m_thread.join();
    }
    int port() const { return m_port; }

private:
    int m_listen = -1;
    int m_port = 0;
    std::thread m_thread;
};

TEST(Causes, NetworkFailuresAreUnreachableNotBans) {
    PlainPort plain;
    PacedGet get(0, nullptr, 5, {});
    // Nothing listens on port 1; TLS spoken to a plain HTTP port fails its handshake.
    for (const std::string& url :
         {std::string("http://127.0.0.1:1/x"), "https://127.0.0.1:" + std::to_string(plain.port()) + "/x"}) {
        const Verdict verdict = Classify(Site::Datacenter, get.get(url));
        EXPECT_EQ(verdict.cause, Cause::Unreachable) << url << " " << verdict.detail;
    }
}

TEST(Backoff, DoublesAndSaturates) {
    EXPECT_EQ(DoubledWait(2000, 0), 2000);
    EXPECT_EQ(DoubledWait(2000, 3), 16000);
    EXPECT_EQ(DoubledWait(2000, 40), std::numeric_limits<int>::max());
    EXPECT_EQ(DoubledWait(std::numeric_limits<int>::max(), 1), std::numeric_limits<int>::max());
    EXPECT_EQ(DoubledWait(-5, 2), 0);
}

}  // namespace
