/*
 * Implements the TCP socket calls and name lookups over POSIX sockets. Each failing call stores
 * errno in a per-thread slot that LastSocketError returns, so the cause survives later system
 * calls. Connects start non-blocking and are finished by waiting for writability in SocketReady,
 * then asking ConnectResult. Lookups hand the resolver UTF-8 made from CP932 names.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/charset.h"
#include "platform/socket.h"

namespace platform {

namespace {

thread_local int t_lastError = 0;

int Fail() {
    t_lastError = errno;
    return -1;
}

bool SetNonBlocking(Socket socket) {
    int flags = fcntl(socket, F_GETFL, 0);
    return flags >= 0 && fcntl(socket, F_SETFL, flags | O_NONBLOCK) == 0;
}

sockaddr_in Ipv4Address(uint32_t address, int port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    sa.sin_addr.s_addr = address;
    return sa;
}

// Covers both names for "would block" and an interrupted call; callers treat all three as nothing
// done yet rather than as a failure.
bool TryAgain() {
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}

// The numeric address and port as a socket address; false when the text is
// no numeric address.
bool NumericAddress(const std::string& text, int port, sockaddr_storage* address,
                    socklen_t* length) {
    addrinfo hints{};
    // AI_NUMERICHOST keeps getaddrinfo from asking DNS, so a host name fails here; only the first
    // result is used.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(text.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found)
        return false;
    std::memcpy(address, found->ai_addr, found->ai_addrlen);
    *length = found->ai_addrlen;
    freeaddrinfo(found);
    return true;
}

int ConnectFrom(Socket socket, const std::string& source, const sockaddr_storage& target,
                socklen_t targetLength) {
    sockaddr_storage local{};
    socklen_t localLength = 0;
    if (!source.empty()) {
        if (!NumericAddress(source, 0, &local, &localLength) ||
            local.ss_family != target.ss_family) {
            // A source that is no numeric address, or is of another family than the target, is
            // refused with EINVAL before any bind.
            t_lastError = EINVAL;
            return -1;
        }
        if (bind(socket, reinterpret_cast<sockaddr*>(&local), localLength) != 0) return Fail();
    }
    if (!SetNonBlocking(socket)) return Fail();
    if (connect(socket, reinterpret_cast<const sockaddr*>(&target), targetLength) == 0) return 0;
    // An interrupted connect carries on in the background, so EINTR is reported as under way, just
    // like EINPROGRESS.
    if (errno == EINPROGRESS || errno == EINTR) return 1;
    return Fail();
}

}  // namespace

bool WinsockStartup() {
    return true;
}

Socket TcpSocket() {
    Socket s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) Fail();
    return s < 0 ? kNoSocket : s;
}

void CloseSocket(Socket socket) {
    if (socket != kNoSocket) close(socket);
}

int LastSocketError() {
    return t_lastError;
}

int BindLocalPort(Socket socket, int port) {
    sockaddr_in sa = Ipv4Address(htonl(INADDR_ANY), port);
    if (bind(socket, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) return 0;
    Fail();
    return errno;
}

int ConnectStart(Socket socket, uint32_t address, int port) {
    if (!SetNonBlocking(socket)) return Fail();
    sockaddr_in sa = Ipv4Address(address, port);
    if (connect(socket, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) return 0;
    if (errno == EINPROGRESS || errno == EINTR) return 1;
    return Fail();
}

int ConnectStartNumeric(const std::string& address, int port, const std::string& source,
                        Socket* socket) {
    *socket = kNoSocket;
    sockaddr_storage target{};
    socklen_t targetLength = 0;
    if (!NumericAddress(address, port, &target, &targetLength)) {
        t_lastError = EINVAL;
        return -1;
    }
    Socket s = ::socket(target.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return Fail();
    int started = ConnectFrom(s, source, target, targetLength);
    if (started < 0) {
        close(s);
        return -1;
    }
    *socket = s;
    return started;
}

int ConnectResult(Socket socket) {
    int error = 0;
    socklen_t length = sizeof error;
    // SO_ERROR holds the outcome of the finished non-blocking connect; that value, not errno,
    // becomes the last error.
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return Fail();
    if (error == 0) return 0;
    t_lastError = error;
    return -1;
}

bool SocketReady(Socket socket, SocketEvent event, int ms) {
    pollfd fd{};
    fd.fd = socket;
    fd.events = event == SocketEvent::kReadable ? POLLIN : POLLOUT;
    // A negative wait becomes 0 so it tests at once; poll itself would wait without end on a
    // negative time.
    int n = poll(&fd, 1, ms < 0 ? 0 : ms);
    return n > 0 && fd.revents != 0;
}

int SocketSend(Socket socket, const char* data, int length) {
    // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE failure instead of a SIGPIPE
    // that would end the process.
    ssize_t n = send(socket, data, static_cast<size_t>(length), MSG_NOSIGNAL);
    if (n >= 0) return static_cast<int>(n);
    if (TryAgain()) return 0;
    return Fail();
}

int SocketRecv(Socket socket, char* buffer, int length) {
    ssize_t n = recv(socket, buffer, static_cast<size_t>(length), 0);
    if (n >= 0) return static_cast<int>(n);
    // kRecvLater (-2) keeps "nothing yet" apart from 0, which recv returns when the peer closed.
    if (TryAgain()) return kRecvLater;
    return Fail();
}

Socket TcpListen(const char* address, int port, int* boundPort) {
    in_addr ip{};
    if (inet_pton(AF_INET, address, &ip) != 1) return kNoSocket;
    Socket s = TcpSocket();
    if (s == kNoSocket) return kNoSocket;
    int on = 1;
    // SO_REUSEADDR lets a port still in TIME_WAIT from an earlier run be bound again.
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in sa = Ipv4Address(ip.s_addr, port);
    socklen_t length = sizeof sa;
    // getsockname after bind lets a request for port 0 learn the port the system chose; any
    // failing step closes the socket and keeps the error.
    if (bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(s, 16) != 0 ||
        !SetNonBlocking(s) || getsockname(s, reinterpret_cast<sockaddr*>(&sa), &length) != 0) {
        Fail();
        close(s);
        return kNoSocket;
    }
    if (boundPort) *boundPort = ntohs(sa.sin_port);
    return s;
}

Socket TcpAccept(Socket listener) {
    // When no connection waits, accept4 fails with EAGAIN, which is stored as the last error and
    // returned as kNoSocket.
    Socket s = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (s < 0) Fail();
    return s < 0 ? kNoSocket : s;
}

std::vector<uint32_t> ResolveIpv4(const std::string& name, std::string* official) {
    std::vector<uint32_t> addresses;
    if (official) official->clear();
    if (name.empty()) return addresses;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    // AI_CANONNAME puts the canonical name on the first entry of the list, the only one read
    // below.
    hints.ai_flags = AI_CANONNAME;
    addrinfo* list = nullptr;
    if (getaddrinfo(Cp932ToUtf8(name).c_str(), nullptr, &hints, &list) != 0 || !list) {
        return addresses;
    }
    for (const addrinfo* entry = list; entry; entry = entry->ai_next) {
        // The hints ask for IPv4 only, so each entry holds a sockaddr_in; s_addr stays in network
        // byte order.
        addresses.push_back(reinterpret_cast<sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr);
    }
    if (official && list->ai_canonname) *official = Utf8ToCp932(list->ai_canonname);
    freeaddrinfo(list);
    return addresses;
}

bool ResolvesToIpv6(const std::string& name) {
    if (name.empty()) return false;
    addrinfo hints{};
    hints.ai_family = AF_INET6;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(Cp932ToUtf8(name).c_str(), nullptr, &hints, &list) != 0 || !list) return false;
    freeaddrinfo(list);
    return true;
}

}  // namespace platform
