// HttpRequest against servers that misbehave on purpose. Each hostile exchange must end within
// its time-outs with an empty body, leave the caller's arguments as a failed request leaves
// them, and harm nothing after it: a normal request on the same kept handle still works.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "web/http_request.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// One client connection as a behaviour sees it.
class Connection {
public:
    Connection(int socket, int wake) : m_socket(socket), m_wake(wake) {}

    // Every byte, or false once the client has gone.
    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t sent = ::send(m_socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0) return false;
            bytes.remove_prefix(static_cast<size_t>(sent));
        }
        return true;
    }

    // Waits `limit` unless the client closes or the server stops first; true if it waited in full.
    bool wait(std::chrono::milliseconds limit) {
        pollfd fds[2] = {{m_socket, POLLIN | POLLRDHUP, 0}, {m_wake, POLLIN, 0}};
        return ::poll(fds, 2, static_cast<int>(limit.count())) == 0;
    }

    // Makes the coming close a TCP reset instead of an orderly end.
    void reset() {
        linger abortive{1, 0};
        ::setsockopt(m_socket, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
        m_keepOpen = false;
    }

    // The connection stays open for the client's next request.
    void keepOpen() { m_keepOpen = true; }
    bool keptOpen() const { return m_keepOpen; }

private:
    int m_socket;
    int m_wake;
    bool m_keepOpen = false;
};

// A raw-socket HTTP server on 127.0.0.1 and a port the system picks. Each path has a behaviour
// that writes whatever bytes it likes; connections stay open only when the behaviour says so.
class HostileServer {
public:
    using Behaviour = std::function<void(const std::string& query, Connection&)>;

    HostileServer() {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listen, 64) != 0 ||
            ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0 || ::pipe(m_wake) != 0) {
            ADD_FAILURE() << "cannot listen on loopback";
            return;
        }
        m_port = ntohs(address.sin_port);
        m_acceptor = std::thread([this] { acceptLoop(); });
    }

    ~HostileServer() {
        if (m_wake[1] >= 0) ::write(m_wake[1], "x", 1);
        if (m_acceptor.joinable()) m_acceptor.join();
        std::vector<std::thread> connections;
        {
            std::lock_guard lock(m_mutex);
            connections.swap(m_connections);
        }
        for (std::thread& connection : connections) connection.join();
        ::close(m_listen);
        for (int fd : m_wake)
            if (fd >= 0) ::close(fd);
    }

    HostileServer(const HostileServer&) = delete;
    HostileServer& operator=(const HostileServer&) = delete;

    void route(const std::string& path, Behaviour behaviour) {
        std::lock_guard lock(m_mutex);
        m_routes[path] = std::move(behaviour);
    }

    std::string url(std::string_view pathAndQuery) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + std::string(pathAndQuery);
    }

    int requestsTo(const std::string& path) const {
        std::lock_guard lock(m_mutex);
        const auto it = m_counts.find(path);
        return it == m_counts.end() ? 0 : it->second;
    }

private:
    void acceptLoop() {
        while (true) {
            pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN)) return;
            const int socket = ::accept(m_listen, nullptr, nullptr);
            if (socket < 0) continue;
            std::lock_guard lock(m_mutex);
            m_connections.emplace_back([this, socket] { serve(socket); });
        }
    }

    // Reads one request head; false when the client goes or the server stops.
    bool readHead(int socket, std::string& buffer, std::string& target) {
        size_t end = std::string::npos;
        while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
            pollfd fds[2] = {{socket, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            if (::poll(fds, 2, 10000) <= 0 || (fds[1].revents & POLLIN)) return false;
            char chunk[4096];
            const ssize_t got = ::recv(socket, chunk, sizeof chunk, 0);
            if (got <= 0) return false;
            buffer.append(chunk, static_cast<size_t>(got));
        }
        const std::string line = buffer.substr(0, buffer.find("\r\n"));
        buffer.erase(0, end + 4);
        const size_t first = line.find(' ');
        const size_t last = line.rfind(' ');
        if (first == std::string::npos || last == first) return false;
        target = line.substr(first + 1, last - first - 1);
        return true;
    }

    void serve(int socket) {
        std::string buffer;
        std::string target;
        Connection connection(socket, m_wake[0]);
        while (readHead(socket, buffer, target)) {
            const size_t question = target.find('?');
            const std::string path = target.substr(0, question);
            const std::string query = question == std::string::npos ? std::string() : target.substr(question + 1);
            Behaviour behaviour;
            {
                std::lock_guard lock(m_mutex);
                ++m_counts[path];
                if (const auto it = m_routes.find(path); it != m_routes.end()) behaviour = it->second;
            }
            connection = Connection(socket, m_wake[0]);
            if (behaviour) {
                behaviour(query, connection);
            } else {
                connection.send("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
            }
            if (!connection.keptOpen()) break;
        }
        ::close(socket);
    }

    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    int m_port = 0;
    std::thread m_acceptor;
    mutable std::mutex m_mutex;
    std::map<std::string, Behaviour> m_routes;
    std::map<std::string, int> m_counts;
    std::vector<std::thread> m_connections;
};

constexpr int kCookieFlood = 10000;

// A response with `count` lines "Set-Cookie:c<i>=" + `rest`, then the body "ok".
std::string CookieFlood(int count, const std::string& rest) {
    std::string response = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; i < count; ++i) response += "Set-Cookie:c" + std::to_string(i) + "=" + rest + "\r\n";
    return response + "Content-Length: 2\r\n\r\nok";
}

std::string Chunked(const std::string& body) {
    constexpr size_t kChunk = 0x10000;
    std::string out;
    for (size_t at = 0; at < body.size(); at += kChunk) {
        const std::string piece = body.substr(at, kChunk);
        char size[16];
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        out += size + piece + "\r\n";
    }
    return out + "0\r\n\r\n";
}

class HttpHostileTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_server = new HostileServer;
        HostileServer& server = *s_server;
        server.route("/ok", [](const std::string&, Connection& c) {
            if (c.send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")) c.keepOpen();
        });
        // The headers arrive, then the body at one byte a second, for ever.
        server.route("/trickle/body", [](const std::string&, Connection& c) {
            if (!c.send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n")) return;
            while (c.send("x") && c.wait(1000ms)) {
            }
        });
        // The header block itself never ends.
        server.route("/trickle/headers", [](const std::string&, Connection& c) {
            if (!c.send("HTTP/1.1 200 OK\r\nX-Slow: ")) return;
            while (c.send("y") && c.wait(1000ms)) {
            }
        });
        // A chunked body that never ends: only the cap stops it.
        server.route("/endless", [](const std::string&, Connection& c) {
            if (!c.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")) return;
            const std::string chunk = "100000\r\n" + std::string(0x100000, 'z') + "\r\n";
            while (c.send(chunk)) {
            }
        });
        // A body of the size the query asks for, announced or chunked.
        server.route("/sized", [](const std::string& query, Connection& c) {
            const size_t size = std::stoul(query.substr(1));
            const std::string body(size, 'b');
            const std::string head = query.front() == 'a'
                                         ? "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n"
                                         : "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
            const std::string rest = query.front() == 'a' ? body : Chunked(body);
            if (c.send(head + rest)) c.keepOpen();
        });
        // Every answer sends the client one hop further, to an address it has not seen.
        server.route("/hop", [](const std::string& query, Connection& c) {
            const std::string next = "/hop?" + std::to_string(std::stoi(query.empty() ? "0" : query) + 1);
            if (c.send("HTTP/1.1 302 Found\r\nLocation: " + next + "\r\nContent-Length: 0\r\n\r\n")) c.keepOpen();
        });
        // Half the promised body, then a reset.
        server.route("/reset", [](const std::string&, Connection& c) {
            if (c.send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(50000, 'r'))) c.reset();
        });
        // libcurl takes at most 300 KiB of headers in one response: about 450 KiB here, 200 KiB below.
        server.route("/cookies/over-limit", [](const std::string&, Connection& c) {
            c.send(CookieFlood(kCookieFlood, std::string(24, 'v') + "; path=/; HttpOnly"));
        });
        server.route("/cookies/under-limit",
                     [](const std::string&, Connection& c) { c.send(CookieFlood(kCookieFlood, "v;")); });
    }

    static void TearDownTestSuite() {
        delete s_server;
        s_server = nullptr;
    }

    static HostileServer& server() { return *s_server; }

    // A request on the kept handle right after a hostile one is answered as usual, and so is
    // one on a handle of its own.
    static void expectUnharmed(RequestObject& kept) {
        HttpOptions options;
        options.requestObject = &kept;
        HttpExchange io;
        EXPECT_EQ(HttpRequest(server().url("/ok"), options, &io), "ok");
        EXPECT_EQ(io.status, 200);
        HttpExchange fresh;
        EXPECT_EQ(HttpRequest(server().url("/ok"), {}, &fresh), "ok");
        EXPECT_EQ(fresh.status, 200);
    }

    static inline HostileServer* s_server = nullptr;
};

struct HostileCase {
    const char* name;
    const char* target;
    int timeoutSeconds;
    // The call may take the whole of its cap (four phases of timeoutSeconds), plus scheduling.
    std::chrono::seconds limit;
};

void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.name;
}

class HostileResponse : public HttpHostileTest, public testing::WithParamInterface<HostileCase> {};

TEST_P(HostileResponse, EndsWithinItsTimeoutsWithAnEmptyBodyAndHarmsNothing) {
    const HostileCase& c = GetParam();
    RequestObject kept;
    expectUnharmed(kept);  // the kept handle holds a live connection going in

    HttpOptions options;
    options.timeoutSeconds = c.timeoutSeconds;
    options.requestObject = &kept;
    HttpExchange io;
    io.cookies = "keep = 1;";
    io.headers = "X-Caller: 1";
    const auto start = Clock::now();
    const std::string body = HttpRequest(server().url(c.target), options, &io);
    const auto elapsed = Clock::now() - start;

    EXPECT_TRUE(body.empty()) << body.size() << " bytes";
    EXPECT_EQ(io.status, 0);
    EXPECT_EQ(io.bodyTooLarge, std::string(c.name) == "EndlessChunkedBodyOverTheCap");
    EXPECT_EQ(io.responseHeaders, "");
    EXPECT_EQ(io.newCookies, "");
    EXPECT_EQ(io.cookies, "keep=1;");
    EXPECT_EQ(io.headers, CompleteHeaderBlock("X-Caller: 1", server().url(c.target)));
    EXPECT_LT(elapsed, c.limit);
    expectUnharmed(kept);
}

INSTANTIATE_TEST_SUITE_P(Table, HostileResponse,
                         testing::Values(HostileCase{"BodyAtOneByteASecond", "/trickle/body", 1, 8s},
                                         HostileCase{"HeadersAtOneByteASecond", "/trickle/headers", 1, 8s},
                                         HostileCase{"EndlessChunkedBodyOverTheCap", "/endless", 15, 50s},
                                         HostileCase{"RedirectWithoutEnd", "/hop?0", 15, 50s},
                                         HostileCase{"ResetInTheMiddleOfTheBody", "/reset", 15, 50s},
                                         HostileCase{"CookieFloodOverTheHeaderLimit", "/cookies/over-limit", 15, 50s}),
                         [](const testing::TestParamInfo<HostileCase>& row) { return std::string(row.param.name); });

TEST_F(HttpHostileTest, RedirectChainStopsAfterTenHops) {
    const int before = server().requestsTo("/hop");
    HttpExchange io;
    EXPECT_EQ(HttpRequest(server().url("/hop?100"), {}, &io), "");
    EXPECT_EQ(server().requestsTo("/hop") - before, 11);  // the request and ten redirects
}

TEST_F(HttpHostileTest, CookieFloodWithinTheHeaderLimitIsMergedWhole) {
    RequestObject kept;
    HttpOptions options;
    options.requestObject = &kept;
    HttpExchange io;
    io.cookies = "c0=old;keep=1;";
    EXPECT_EQ(HttpRequest(server().url("/cookies/under-limit"), options, &io), "ok");
    EXPECT_EQ(io.status, 200);

    std::string expectedNew;
    std::string expectedJar = "c0=v;keep=1;";
    for (int i = 0; i < kCookieFlood; ++i) {
        expectedNew += (i ? "; c" : "c") + std::to_string(i) + "=v";
        if (i > 0) expectedJar += "c" + std::to_string(i) + "=v;";
    }
    EXPECT_EQ(io.newCookies, expectedNew);
    EXPECT_EQ(io.cookies, expectedJar);
    expectUnharmed(kept);
}

TEST_F(HttpHostileTest, ACallerAsksForASmallerBodyCapAndALongerBodyFails) {
    constexpr size_t kLimit = 1024 * 1024;
    struct Case {
        std::string query;
        size_t limit;
        bool ok;
    };
    // 'a': the length announced, 'c': chunked (only the running count can stop it).
    for (const Case& c :
         {Case{"a" + std::to_string(kLimit), kLimit, true}, Case{"c" + std::to_string(kLimit), kLimit, true},
          Case{"a" + std::to_string(kLimit + 1), kLimit, false}, Case{"c" + std::to_string(kLimit + 1), kLimit, false},
          Case{"c" + std::to_string(3 * kLimit), kLimit, false}, Case{"a1", 0, false}, Case{"a0", 0, true},
          Case{"c" + std::to_string(3 * kLimit), SIZE_MAX, true}}) {
        RequestObject kept;
        HttpOptions options;
        options.requestObject = &kept;
        options.maxBodyBytes = c.limit;
        HttpExchange io;
        const std::string body = HttpRequest(server().url("/sized?" + c.query), options, &io);
        const std::string size = c.query.substr(1);
        EXPECT_EQ(body.size(), c.ok ? std::stoul(size) : 0u) << c.query << " under " << c.limit;
        EXPECT_EQ(io.status, c.ok ? 200 : 0) << c.query << " under " << c.limit;
        EXPECT_EQ(io.responseHeaders.empty(), !c.ok) << c.query;
        EXPECT_EQ(io.bodyTooLarge, !c.ok) << c.query;
        expectUnharmed(kept);
    }
}

}  // namespace
