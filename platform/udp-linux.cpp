/*
 * Implements the datagram calls on Linux, each returning 0 or an errno value instead of -1.
 * Address texts go through ParseAny, which picks IPv6 when the text holds a colon and turns a zone
 * after "%" into an interface index. AddressText does the reverse for the sender of a received
 * datagram. Sockets open blocking, so a caller waits in UdpWaitReadable or sets them non-blocking
 * before receiving.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/udp.h"

namespace platform {

namespace {

constexpr int kLastPort = 65535;

// Turns a system call's -1 into its errno and any other result into 0.
int ErrorOf(int result) {
    return result < 0 ? errno : 0;
}

// 0 with address filled, or EINVAL for a text that is no dotted IPv4 address.
int ParseAddress(const std::string& text, int port, sockaddr_in* address) {
    *address = sockaddr_in{};
    address->sin_family = AF_INET;
    address->sin_port = htons(static_cast<uint16_t>(port));
    return inet_pton(AF_INET, text.c_str(), &address->sin_addr) == 1 ? 0 : EINVAL;
}

bool IsIpv6Text(const std::string& text) {
    // Any colon means IPv6: dotted IPv4 text never has one, and IPv6 text always does.
    return text.find(':') != std::string::npos;
}

// An IPv4 or IPv6 socket address; EINVAL for a text that is neither, or whose
// zone names no interface.
struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;
    sockaddr* get() { return reinterpret_cast<sockaddr*>(&storage); }
};

int ParseAny(const std::string& text, int port, SocketAddress* address) {
    *address = SocketAddress();
    if (!IsIpv6Text(text)) {
        address->length = sizeof(sockaddr_in);
        return ParseAddress(text, port, reinterpret_cast<sockaddr_in*>(&address->storage));
    }
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address->storage);
    address->length = sizeof(sockaddr_in6);
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<uint16_t>(port));
    // For "fe80::1%eth0" the zone "eth0" becomes the scope id and only "fe80::1" is parsed; an
    // unknown interface gives index 0 and EINVAL. Without "%", substr(0, npos) keeps the whole
    // text.
    size_t percent = text.find('%');
    if (percent != std::string::npos) {
        v6->sin6_scope_id = if_nametoindex(text.substr(percent + 1).c_str());
        if (v6->sin6_scope_id == 0) return EINVAL;
    }
    return inet_pton(AF_INET6, text.substr(0, percent).c_str(), &v6->sin6_addr) == 1 ? 0 : EINVAL;
}

std::string AddressText(const sockaddr_storage& from, int* port) {
    char text[INET6_ADDRSTRLEN] = {};
    // Any family other than AF_INET6 is read as IPv4.
    if (from.ss_family != AF_INET6) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(from);
        inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        *port = ntohs(v4.sin_port);
        return text;
    }
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(from);
    inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    *port = ntohs(v6.sin6_port);
    char zone[IF_NAMESIZE] = {};
    // The zone is added only when the address has a scope id whose interface still has a name.
    if (v6.sin6_scope_id == 0 || !if_indextoname(v6.sin6_scope_id, zone)) return text;
    return std::string(text) + "%" + zone;
}

int BindPort(UdpSocket socket, int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    return ErrorOf(bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address));
}

int PendingError(UdpSocket socket) {
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
    // When no error is pending, EIO is returned so the caller still gets a nonzero error for a
    // wake-up that brought no datagram.
    return error != 0 ? error : EIO;
}

}  // namespace

int UdpOpen(UdpSocket* socket) {
    *socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (*socket >= 0) return 0;
    *socket = kNoUdpSocket;
    return errno;
}

int UdpOpenFor(const std::string& address, UdpSocket* socket) {
    *socket = ::socket(IsIpv6Text(address) ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (*socket >= 0) return 0;
    *socket = kNoUdpSocket;
    return errno;
}

int UdpClose(UdpSocket socket) {
    return ErrorOf(close(socket));
}

int UdpBindFrom(UdpSocket socket, int firstPort, int* port) {
    // Stops at the first result other than EADDRINUSE, success included. With 1900 taken and 1901
    // free, *port ends as 1901 and 0 is returned; when every port up to 65535 is taken, *port is
    // 0.
    for (*port = firstPort; *port <= kLastPort; ++*port) {
        int error = BindPort(socket, *port);
        if (error != EADDRINUSE) return error;
    }
    *port = 0;
    return EADDRINUSE;
}

int UdpBindAddress(UdpSocket socket, const std::string& address, int port) {
    SocketAddress local;
    if (int error = ParseAny(address, port, &local)) return error;
    return ErrorOf(bind(socket, local.get(), local.length));
}

int UdpSetMulticastTtl(UdpSocket socket, int ttl) {
    unsigned char value = static_cast<unsigned char>(ttl);
    return ErrorOf(setsockopt(socket, IPPROTO_IP, IP_MULTICAST_TTL, &value, sizeof value));
}

int UdpSetNonBlocking(UdpSocket socket) {
    int flags = fcntl(socket, F_GETFL, 0);
    if (flags < 0) return errno;
    return ErrorOf(fcntl(socket, F_SETFL, flags | O_NONBLOCK));
}

int UdpSetMulticastInterface(UdpSocket socket, const std::string& address) {
    sockaddr_in local;
    if (int error = ParseAddress(address, 0, &local)) return error;
    return ErrorOf(
        setsockopt(socket, IPPROTO_IP, IP_MULTICAST_IF, &local.sin_addr, sizeof local.sin_addr));
}

int UdpSendTo(UdpSocket socket, const std::string& data, const std::string& address, int port,
              int* sent) {
    *sent = 0;
    SocketAddress target;
    if (int error = ParseAny(address, port, &target)) return error;
    ssize_t n = sendto(socket, data.data(), data.size(), MSG_NOSIGNAL, target.get(), target.length);
    if (n < 0) return errno;
    *sent = static_cast<int>(n);
    return 0;
}

int UdpWaitReadable(UdpSocket socket, int ms, bool* readable) {
    *readable = false;
    pollfd fd{socket, POLLIN, 0};
    int n;
    do {
        // An interrupted poll is started again with the full wait; a negative ms becomes 0, so it
        // only looks.
        n = poll(&fd, 1, ms < 0 ? 0 : ms);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return errno;
    if (n == 0) return 0;
    // poll can wake with only POLLERR, POLLHUP or POLLNVAL set; that is reported through the
    // socket's pending error rather than as readable.
    if (!(fd.revents & POLLIN)) return PendingError(socket);
    *readable = true;
    return 0;
}

int UdpRecvFrom(UdpSocket socket, int maxBytes, std::string* data, std::string* sender) {
    int senderPort = 0;
    return UdpRecvFrom(socket, maxBytes, data, sender, &senderPort);
}

int UdpRecvFrom(UdpSocket socket, int maxBytes, std::string* data, std::string* sender,
                int* senderPort) {
    std::vector<char> buffer(maxBytes);
    sockaddr_storage from{};
    socklen_t fromLength = sizeof from;
    // With MSG_TRUNC the result is the datagram's full length even when it did not fit, which lets
    // a cut datagram be told apart.
    ssize_t n = recvfrom(socket, buffer.data(), buffer.size(), MSG_TRUNC,
                         reinterpret_cast<sockaddr*>(&from), &fromLength);
    // errno is saved before AddressText runs, since the interface-name lookup there may change it;
    // the sender is filled even when the receive failed.
    int error = n < 0 ? errno : 0;
    *sender = AddressText(from, senderPort);
    if (error != 0) {
        data->clear();
        return error;
    }
    // With maxBytes 512 and a 600-byte datagram, n is 600: 512 bytes are kept and EMSGSIZE is
    // returned.
    data->assign(buffer.data(), n < maxBytes ? n : maxBytes);
    return n > maxBytes ? EMSGSIZE : 0;
}

}  // namespace platform
