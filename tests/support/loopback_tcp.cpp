#include "tests/support/loopback_tcp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

HeldClosedPort::HeldClosedPort() {
    socket_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (socket_ < 0 || bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // Any failed step closes what was opened and leaves port_ at 0.
        Release();
        return;
    }
    port_ = ntohs(address.sin_port);
}

HeldClosedPort::~HeldClosedPort() {
    Release();
}

int HeldClosedPort::Release() {
    if (socket_ >= 0) close(socket_);
    socket_ = -1;
    return port_;
}
