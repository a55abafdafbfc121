/*
 * Binds a TCP socket with SO_REUSEADDR to a port the system picks, on loopback or on every
 * address, and keeps it bound and never listening for the object's lifetime. If any step fails,
 * port_ stays 0; the destructor closes whatever socket was opened.
 */
#include "tests/support/held_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

HeldPort::HeldPort(Where where) {
    socket_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(where == Where::kLoopback ? INADDR_LOOPBACK : INADDR_ANY);
    socklen_t length = sizeof address;
    if (socket_ < 0 || setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return;
    }
    port_ = ntohs(address.sin_port);
}

HeldPort::~HeldPort() {
    if (socket_ >= 0) close(socket_);
}
