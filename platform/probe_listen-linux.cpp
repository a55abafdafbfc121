/*
 * Opens the listening socket of the port-open test on Linux. OpenTestListener creates a
 * non-blocking, close-on-exec TCP or UDP socket and binds it through BindIpv4, or through BindIpv6
 * when IPv6 address text is given. For TCP it then listens. ShutdownSocket ends both directions of
 * a connection before it is closed.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/probe_listen.h"

namespace platform {

namespace {

bool BindIpv4(Socket s, int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    return bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

bool BindIpv6(Socket s, const std::string& text, int port) {
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET6, text.c_str(), &address.sin6_addr) != 1) return false;
    int on = 1;
    // Keeps the IPv6 socket from also taking IPv4-mapped traffic at the same port; this call's
    // result is not checked, and the bind goes ahead either way.
    setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    return bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

}  // namespace

int OpenTestListener(ListenKind kind, int port, Socket* socket, const std::string& ipv6Address) {
    int type = (kind == ListenKind::kTcp ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC | SOCK_NONBLOCK;
    bool ipv6 = !ipv6Address.empty();
    Socket s = ::socket(ipv6 ? AF_INET6 : AF_INET, type, 0);
    *socket = kNoSocket;
    if (s < 0) return kListenNoSocket;
    // A TCP port the last test left in TIME_WAIT may be bound again; a port
    // another program listens on still fails.
    int on = 1;
    if (kind == ListenKind::kTcp) setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    bool bound = ipv6 ? BindIpv6(s, ipv6Address, port) : BindIpv4(s, port);
    // UDP has no listen step, so for it only bind can fail; on any failure the socket is closed so
    // no descriptor is left open.
    if (!bound || (kind == ListenKind::kTcp && listen(s, 1) != 0)) {
        close(s);
        return kListenNoBind;
    }
    *socket = s;
    return kListenOk;
}

void ShutdownSocket(Socket socket) {
    if (socket != kNoSocket) shutdown(socket, SHUT_RDWR);
}

}  // namespace platform
