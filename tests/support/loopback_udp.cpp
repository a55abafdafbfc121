#include "tests/support/loopback_udp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

int BindLoopbackUdp(platform::UdpSocket socket) {
    if (platform::UdpBindAddress(socket, "127.0.0.1", 0) != 0) return 0;
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&bound), &length) != 0) return 0;
    return ntohs(bound.sin_port);
}
