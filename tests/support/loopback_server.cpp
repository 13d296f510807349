#include "support/loopback_server.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <stdexcept>

#include "support/socket_shim.h"

namespace {

constexpr size_t kMaxRequestHead = 1024 * 1024;
// A client that stops sending halfway through its request is given up on after this.
constexpr std::chrono::seconds kReadLimit{10};

bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Waits until `socket` is readable; false when the server is stopping or `limit` passes.
bool waitReadable(SocketHandle socket, SocketHandle wake, std::chrono::milliseconds limit) {
    return WaitReadable(socket, wake, static_cast<int>(limit.count())) == 0;
}

// Reads more bytes into `buffer`; false on end of stream, error, stop or time-out.
bool readMore(SocketHandle socket, SocketHandle wake, std::string& buffer) {
    if (!waitReadable(socket, wake, kReadLimit)) return false;
    char chunk[16384];
    const long got = ReceiveSome(socket, chunk, sizeof chunk);
    if (got <= 0) return false;
    buffer.append(chunk, static_cast<size_t>(got));
    return true;
}

std::string pathOf(std::string_view target) {
    if (size_t scheme = target.find("://"); scheme != std::string_view::npos) {
        size_t slash = target.find('/', scheme + 3);
        target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
    }
    return std::string(target.substr(0, target.find('?')));
}

bool parseHead(std::string_view head, RecordedRequest& request) {
    size_t lineEnd = head.find("\r\n");
    std::string_view requestLine = head.substr(0, lineEnd);
    size_t firstSpace = requestLine.find(' ');
    size_t lastSpace = requestLine.rfind(' ');
    if (firstSpace == std::string_view::npos || lastSpace == firstSpace) return false;
    request.method = requestLine.substr(0, firstSpace);
    request.target = requestLine.substr(firstSpace + 1, lastSpace - firstSpace - 1);
    request.path = pathOf(request.target);
    while (lineEnd != std::string_view::npos) {
        size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        std::string_view line = head.substr(start, lineEnd == std::string_view::npos ? head.npos : lineEnd - start);
        if (!line.empty()) request.headerLines.emplace_back(line);
    }
    return true;
}

const char* reasonOf(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 401:
            return "Unauthorized";
        case 404:
            return "Not Found";
        case 407:
            return "Proxy Authentication Required";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}

}  // namespace

std::string RecordedRequest::header(std::string_view name) const {
    for (const std::string& line : headerLines) {
        size_t colon = line.find(':');
        if (colon != std::string::npos && equalsNoCase(std::string_view(line).substr(0, colon), name)) {
            return std::string(trimmed(std::string_view(line).substr(colon + 1)));
        }
    }
    return {};
}

bool RecordedRequest::hasHeader(std::string_view name) const {
    return std::any_of(headerLines.begin(), headerLines.end(), [&](const std::string& line) {
        size_t colon = line.find(':');
        return colon != std::string::npos && equalsNoCase(std::string_view(line).substr(0, colon), name);
    });
}

bool LoopbackServer::Reply::send(std::string_view bytes) {
    while (!bytes.empty()) {
        const long sent = SendSome(m_socket, bytes.data(), bytes.size());
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
}

bool LoopbackServer::Reply::waitForClose(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        const int ready = WaitReadable(m_socket, m_wake, static_cast<int>(left.count()));
        if (ready < 0) return false;
        if (ready == 1) return true;
        char sink[4096];
        if (ReceiveSome(m_socket, sink, sizeof sink) <= 0) return true;
    }
}

LoopbackServer::LoopbackServer() {
    if (!MakeWakePair(m_wakeRead, m_wakeWrite)) throw std::runtime_error("loopback server: no wake channel");
    m_listen = ListenOnLoopback(m_port);
    if (m_listen == kNoSocket) throw std::runtime_error("loopback server: cannot listen on 127.0.0.1");
    m_acceptor = std::thread([this] { acceptLoop(); });
}

LoopbackServer::~LoopbackServer() {
    Wake(m_wakeWrite);
    m_acceptor.join();
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(m_mutex);
        connections.swap(m_connections);
    }
    for (std::thread& connection : connections) connection.join();
    CloseSocket(m_listen);
    CloseSocket(m_wakeRead);
    CloseSocket(m_wakeWrite);
}

std::string LoopbackServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + std::string(path);
}

void LoopbackServer::route(const std::string& path, Handler handler) {
    std::lock_guard lock(m_mutex);
    m_routes[path] = std::move(handler);
}

void LoopbackServer::route(const std::string& path, std::string response) {
    route(path, [response = std::move(response)](const RecordedRequest&, Reply& reply) { reply.send(response); });
}

std::vector<RecordedRequest> LoopbackServer::requestsTo(std::string_view path) const {
    std::lock_guard lock(m_mutex);
    std::vector<RecordedRequest> found;
    std::copy_if(m_requests.begin(), m_requests.end(), std::back_inserter(found),
                 [&](const RecordedRequest& r) { return r.path == path; });
    return found;
}

bool LoopbackServer::waitForRequests(std::string_view path, size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(m_mutex);
    return m_arrived.wait_for(lock, limit, [&] {
        return static_cast<size_t>(std::count_if(m_requests.begin(), m_requests.end(),
                                                 [&](const RecordedRequest& r) { return r.path == path; })) >= count;
    });
}

std::string LoopbackServer::response(int status, std::string_view body, const std::vector<std::string>& headerLines) {
    std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reasonOf(status) + "\r\n";
    for (const std::string& line : headerLines) out += line + "\r\n";
    out += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    out += body;
    return out;
}

void LoopbackServer::acceptLoop() {
    while (true) {
        if (WaitReadable(m_listen, m_wakeRead, -1) != 0) return;
        const SocketHandle socket = AcceptConnection(m_listen);
        if (socket == kNoSocket) continue;
        std::lock_guard lock(m_mutex);
        m_connections.emplace_back([this, socket] {
            serve(socket);
            CloseSocket(socket);
        });
    }
}

void LoopbackServer::serve(SocketHandle socket) {
    std::string buffer;
    size_t headEnd;
    while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
        if (buffer.size() > kMaxRequestHead || !readMore(socket, m_wakeRead, buffer)) return;
    }
    RecordedRequest request;
    if (!parseHead(std::string_view(buffer).substr(0, headEnd), request)) return;
    const std::string length = request.header("Content-Length");
    size_t bodyLength = 0;
    if (!length.empty() &&
        std::from_chars(length.data(), length.data() + length.size(), bodyLength).ec != std::errc()) {
        return;
    }
    const size_t bodyStart = headEnd + 4;
    while (buffer.size() - bodyStart < bodyLength) {
        if (!readMore(socket, m_wakeRead, buffer)) return;
    }
    request.body = buffer.substr(bodyStart, bodyLength);

    Handler handler;
    {
        std::lock_guard lock(m_mutex);
        auto found = m_routes.find(request.path);
        if (found != m_routes.end()) handler = found->second;
        m_requests.push_back(request);
    }
    m_arrived.notify_all();

    Reply reply(socket, m_wakeRead);
    if (handler) {
        handler(request, reply);
    } else {
        reply.send(response(404, "no such route"));
    }
    // Closing with unread bytes in the buffer would reset the connection before the client
    // has read the answer; half-close and let the client finish first.
    ShutdownWrite(socket);
    reply.waitForClose(std::chrono::milliseconds(2000));
}
