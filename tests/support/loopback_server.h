#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/socket_shim.h"

// One request exactly as it arrived on the wire.
struct RecordedRequest {
    std::string method;
    std::string target;                    // as sent: a path, or an absolute URI when sent to a proxy
    std::string path;                      // the target without scheme, authority and query
    std::vector<std::string> headerLines;  // in order, without CR LF
    std::string body;

    // The value of the first header of that name (any letter case), trimmed; empty if none.
    std::string header(std::string_view name) const;
    bool hasHeader(std::string_view name) const;
};

// A raw-socket HTTP/1.1 server on 127.0.0.1 and a port the system picks, one connection
// per request. It records every request byte for byte, which a full HTTP library would
// normalise away, and lets a route misbehave on purpose (stay silent, trickle, reset).
class LoopbackServer {
public:
    // The connection a route answers on.
    class Reply {
    public:
        Reply(SocketHandle socket, SocketHandle wakeSocket) : m_socket(socket), m_wake(wakeSocket) {}
        // Writes every byte; false once the client has gone.
        bool send(std::string_view bytes);
        // Returns when the client closes, the server stops, or `limit` passes; true if the
        // client closed or the server stopped.
        bool waitForClose(std::chrono::milliseconds limit);

    private:
        SocketHandle m_socket;
        SocketHandle m_wake;
    };
    using Handler = std::function<void(const RecordedRequest&, Reply&)>;

    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return m_port; }
    // "http://127.0.0.1:PORT" + path
    std::string url(std::string_view path) const;

    // Answers requests whose path is exactly `path`; others get a 404.
    void route(const std::string& path, Handler handler);
    // A route that always sends the same response bytes.
    void route(const std::string& path, std::string response);

    std::vector<RecordedRequest> requestsTo(std::string_view path) const;
    // Waits until `count` requests to `path` have arrived; false if `limit` passes first.
    bool waitForRequests(std::string_view path, size_t count, std::chrono::milliseconds limit) const;

    // A complete response: status line, the extra lines, Content-Length, Connection: close.
    static std::string response(int status, std::string_view body, const std::vector<std::string>& headerLines = {});

private:
    void acceptLoop();
    void serve(SocketHandle socket);

    SocketHandle m_listen = kNoSocket;
    SocketHandle m_wakeRead = kNoSocket;
    SocketHandle m_wakeWrite = kNoSocket;
    int m_port = 0;
    std::thread m_acceptor;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_arrived;
    std::map<std::string, Handler, std::less<>> m_routes;
    std::vector<RecordedRequest> m_requests;
    std::vector<std::thread> m_connections;
};
