#include "support/socket_shim.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>

#include <mutex>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
using Native = SOCKET;
using PollEntry = WSAPOLLFD;
constexpr int kSendFlags = 0;

void StartSockets() {
    static std::once_flag started;
    std::call_once(started, [] {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    });
}

int PollNative(PollEntry* entries, int count, int limit) {
    return WSAPoll(entries, static_cast<ULONG>(count), limit);
}
#else
using Native = int;
using PollEntry = pollfd;
constexpr int kSendFlags = MSG_NOSIGNAL;

void StartSockets() {}

int PollNative(PollEntry* entries, int count, int limit) {
    return ::poll(entries, static_cast<nfds_t>(count), limit);
}
#endif

Native native(SocketHandle socket) {
    return static_cast<Native>(socket);
}

SocketHandle handle(Native socket) {
#ifdef _WIN32
    if (socket == INVALID_SOCKET) return kNoSocket;
#endif
    return static_cast<SocketHandle>(socket);
}

}  // namespace

SocketHandle ListenOnLoopback(int& port) {
    StartSockets();
    const SocketHandle listening = handle(::socket(AF_INET, SOCK_STREAM, 0));
    if (listening == kNoSocket) return kNoSocket;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(native(listening), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(native(listening), 64) != 0 ||
        ::getsockname(native(listening), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        CloseSocket(listening);
        return kNoSocket;
    }
    port = ntohs(address.sin_port);
    return listening;
}

SocketHandle AcceptConnection(SocketHandle listening) {
    return handle(::accept(native(listening), nullptr, nullptr));
}

void CloseSocket(SocketHandle socket) {
    if (socket == kNoSocket) return;
#ifdef _WIN32
    ::closesocket(native(socket));
#else
    ::close(native(socket));
#endif
}

void ShutdownWrite(SocketHandle socket) {
#ifdef _WIN32
    ::shutdown(native(socket), SD_SEND);
#else
    ::shutdown(native(socket), SHUT_WR);
#endif
}

long SendSome(SocketHandle socket, const char* bytes, size_t size) {
    const int chunk = size > (1u << 30) ? (1 << 30) : static_cast<int>(size);
    return static_cast<long>(::send(native(socket), bytes, static_cast<size_t>(chunk), kSendFlags));
}

long ReceiveSome(SocketHandle socket, char* bytes, size_t size) {
    const int chunk = size > (1u << 30) ? (1 << 30) : static_cast<int>(size);
    return static_cast<long>(::recv(native(socket), bytes, static_cast<size_t>(chunk), 0));
}

int WaitReadable(SocketHandle first, SocketHandle second, int limitMilliseconds) {
    PollEntry entries[2] = {};
    entries[0].fd = native(first);
    entries[0].events = POLLIN;
    entries[1].fd = native(second);
    entries[1].events = POLLIN;
    if (PollNative(entries, 2, limitMilliseconds) <= 0) return -1;
    // A closed or failed socket counts as readable: the next read tells which.
    const auto ready = [](const PollEntry& entry) { return (entry.revents & (POLLIN | POLLHUP | POLLERR)) != 0; };
    if (ready(entries[1])) return 1;
    return ready(entries[0]) ? 0 : -1;
}

bool MakeWakePair(SocketHandle& readEnd, SocketHandle& writeEnd) {
#ifdef _WIN32
    // Winsock polls sockets only: a loopback connection stands in for a pipe.
    int port = 0;
    const SocketHandle listening = ListenOnLoopback(port);
    if (listening == kNoSocket) return false;
    writeEnd = handle(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<u_short>(port));
    const bool connected = writeEnd != kNoSocket &&
                           ::connect(native(writeEnd), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    readEnd = connected ? AcceptConnection(listening) : kNoSocket;
    CloseSocket(listening);
    return readEnd != kNoSocket;
#else
    int ends[2];
    if (::pipe(ends) != 0) return false;
    readEnd = ends[0];
    writeEnd = ends[1];
    return true;
#endif
}

void Wake(SocketHandle writeEnd) {
    const char stop = 1;
#ifdef _WIN32
    ::send(native(writeEnd), &stop, 1, 0);
#else
    [[maybe_unused]] const ssize_t written = ::write(native(writeEnd), &stop, 1);
#endif
}
