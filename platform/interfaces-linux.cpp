#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cerrno>

#include "platform/interfaces.h"

namespace platform {

int MulticastInterfaceAddresses(std::vector<std::string>* addresses) {
    addresses->clear();
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return errno;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
        if (!(entry->ifa_flags & IFF_UP) || !(entry->ifa_flags & IFF_MULTICAST)) continue;
        char text[INET_ADDRSTRLEN] = {};
        auto* ipv4 = reinterpret_cast<sockaddr_in*>(entry->ifa_addr);
        inet_ntop(AF_INET, &ipv4->sin_addr, text, sizeof text);
        addresses->push_back(text);
    }
    freeifaddrs(list);
    return 0;
}

bool GlobalIpv6(const unsigned char* bytes) {
    return (bytes[0] & 0xE0) == 0x20;
}

bool HasGlobalIpv6Address() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool found = false;
    for (ifaddrs* entry = list; entry && !found; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET6) continue;
        if (!(entry->ifa_flags & IFF_UP)) continue;
        auto* ipv6 = reinterpret_cast<sockaddr_in6*>(entry->ifa_addr);
        found = GlobalIpv6(ipv6->sin6_addr.s6_addr);
    }
    freeifaddrs(list);
    return found;
}

}  // namespace platform
