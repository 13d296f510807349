#pragma once

#include <cstddef>
#include <cstdint>

// The few socket calls the test servers make, on POSIX sockets and on Winsock alike.
using SocketHandle = std::intptr_t;  // a file descriptor, or a SOCKET on Windows
constexpr SocketHandle kNoSocket = -1;

// A socket listening on 127.0.0.1 at a free port, which is stored in `port`; kNoSocket on failure.
SocketHandle ListenOnLoopback(int& port);
SocketHandle AcceptConnection(SocketHandle listening);
void CloseSocket(SocketHandle socket);
void ShutdownWrite(SocketHandle socket);
// Bytes sent or received, or a negative number; a peer gone never raises a signal.
long SendSome(SocketHandle socket, const char* bytes, size_t size);
long ReceiveSome(SocketHandle socket, char* bytes, size_t size);

// Waits until one of the two is readable (or has closed): 0 or 1 for which, -1 on time-out
// or error. A negative limit waits for ever.
int WaitReadable(SocketHandle first, SocketHandle second, int limitMilliseconds);

// Two connected ends: a byte written to `writeEnd` wakes whoever waits on `readEnd`.
bool MakeWakePair(SocketHandle& readEnd, SocketHandle& writeEnd);
void Wake(SocketHandle writeEnd);
