// What the IPv6 lab programs look at: a server socket on the client, whether
// the lab's internet side reaches it, and the pinholes in router 1's
// nftables chain.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "tests/support/lab_router.h"

namespace lab {

// How the router's nftables rule names the client's address: its 16 bytes.
constexpr char kClientInRule[] = "0x20010db8007700000000000000000002";
// miniupnpd's chain holds the IPv4 mappings' filter rules too; a pinhole's
// rule matches the IPv6 destination (16 bytes from offset 24).
constexpr char kIpv6Match[] = "@nh,192,128";

// A listening TCP socket on [::]:port in the client namespace (the test
// process lives there), closed at the end of its scope.
class Ipv6Server {
  public:
    explicit Ipv6Server(int port) {
        fd_ = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int yes = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(static_cast<uint16_t>(port));
        address.sin6_addr = in6addr_any;
        listening_ = bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     listen(fd_, 8) == 0;
    }
    ~Ipv6Server() { close(fd_); }
    Ipv6Server(const Ipv6Server&) = delete;
    Ipv6Server& operator=(const Ipv6Server&) = delete;
    bool Listening() const { return listening_; }

  private:
    int fd_ = -1;
    bool listening_ = false;
};

// True when the internet namespace connects to the client's port within 2 s.
inline bool InternetReaches(int port) {
    std::string target = std::string(kClientIpv6Address) + "/" + std::to_string(port);
    return RunInNamespace(kInternetNamespace, "timeout 2 bash -c 'exec 3<>/dev/tcp/" + target + "'")
               .status == 0;
}

inline std::string PinholeChain() {
    return RunInRouter("nft list chain inet filter miniupnpd").output;
}

inline bool HasPinhole(int port) {
    return PinholeChain().find("th dport " + std::to_string(port) + " " + kIpv6Match) !=
           std::string::npos;
}

inline bool HasAnyPinhole() {
    return PinholeChain().find(kIpv6Match) != std::string::npos;
}

}  // namespace lab
