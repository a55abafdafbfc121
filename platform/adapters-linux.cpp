/*
 * Lists this machine's usable IPv4 addresses and reads the default routes on Linux.
 * ListAdapterAddresses takes addresses from getifaddrs and joins each with the kernel's secondary
 * flag and time stamp from a netlink RTM_GETADDR dump, keyed by interface index and address. It
 * drops secondary addresses, then gives each remaining address the default gateway its interface
 * has in /proc/net/route. The route functions take the table's text as an argument, so the
 * wrappers pass in the live file while other text can be parsed the same way. LocalAddressToward
 * and FirstNameServerIn answer smaller questions from a connected socket and from resolv.conf.
 */
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <utility>

#include "platform/adapters.h"

namespace platform {

namespace {

// The port a socket is connected to when only its local address is wanted.
constexpr uint16_t kDiscardPort = 9;

// One default route of the kernel's table.
struct DefaultRoute {
    std::string device;
    uint32_t gateway;  // as the kernel holds it in memory
    unsigned long flags;
    unsigned long metric;
};

constexpr uint32_t kPermanent = 0xFFFFFFFFu;  // the kernel's "forever" lifetime
constexpr int kNetlinkWaitSeconds = 2;

std::string ReadTextFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Dotted(uint32_t networkOrder) {
    in_addr address{};
    address.s_addr = networkOrder;
    char text[INET_ADDRSTRLEN] = {};
    // s_addr is in network order, so inet_ntop prints the address as it is written.
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

// What the kernel knows of one address beyond getifaddrs.
struct AddressStamp {
    bool secondary = false;
    uint32_t obtainedTime = 0;
};
using StampKey = std::pair<unsigned, uint32_t>;  // interface index, address
using StampMap = std::map<StampKey, AddressStamp>;

// The kernel's address stamps count hundredths of a second since boot.
uint32_t WallClockOf(uint32_t stampCentiseconds) {
    timespec now{}, sinceBoot{};
    clock_gettime(CLOCK_REALTIME, &now);
    clock_gettime(CLOCK_MONOTONIC, &sinceBoot);
    // Both clocks are turned into centiseconds since boot to match the stamp. For example, 5000 s
    // since boot is 500000, so a stamp of 470000 gives an age of 300 s and the result is the wall
    // clock 300 s ago.
    long long nowCentiseconds = sinceBoot.tv_sec * 100LL + sinceBoot.tv_nsec / 10000000;
    long long age = (nowCentiseconds - stampCentiseconds) / 100;
    // A stamp from the future is treated as age 0, and a wall time at or before 1970 gives 0.
    long long wall = now.tv_sec - (age > 0 ? age : 0);
    return wall > 0 ? static_cast<uint32_t>(wall) : 0;
}

void ReadAddressMessage(const nlmsghdr* header, StampMap* stamps) {
    const auto* message = static_cast<const ifaddrmsg*>(NLMSG_DATA(header));
    uint32_t flags = message->ifa_flags;
    uint32_t local = 0, peer = 0;
    AddressStamp stamp;
    int length = IFA_PAYLOAD(header);
    for (const rtattr* attribute = IFA_RTA(message); RTA_OK(attribute, length);
         attribute = RTA_NEXT(attribute, length)) {
        const void* data = RTA_DATA(attribute);
        // On point-to-point links IFA_LOCAL is this side and IFA_ADDRESS the peer. On other links
        // both hold the same address.
        if (attribute->rta_type == IFA_LOCAL) local = *static_cast<const uint32_t*>(data);
        if (attribute->rta_type == IFA_ADDRESS) peer = *static_cast<const uint32_t*>(data);
        if (attribute->rta_type == IFA_FLAGS) flags = *static_cast<const uint32_t*>(data);
        if (attribute->rta_type == IFA_CACHEINFO) {
            const auto* info = static_cast<const ifa_cacheinfo*>(data);
            bool leased = info->ifa_valid != kPermanent;
            // A lease with a finite valid time uses tstamp; a permanent address uses cstamp.
            stamp.obtainedTime = WallClockOf(leased ? info->tstamp : info->cstamp);
        }
    }
    stamp.secondary = (flags & IFA_F_SECONDARY) != 0;
    (*stamps)[{message->ifa_index, local ? local : peer}] = stamp;
}

// Reads one batch of the dump; false when the dump has ended or failed.
bool ReadAddressBatch(int socketFd, StampMap* stamps) {
    alignas(nlmsghdr) char buffer[32768];
    ssize_t received = recv(socketFd, buffer, sizeof buffer, 0);
    // With the 2 s receive timeout set in ReadAddressStamps, a silent kernel ends the reading
    // here.
    if (received <= 0) return false;
    int length = static_cast<int>(received);
    for (auto* header = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(header, length);
         header = NLMSG_NEXT(header, length)) {
        // DONE ends the dump and ERROR ends it on failure. Both stop the caller's loop, which
        // keeps whatever stamps were read so far.
        if (header->nlmsg_type == NLMSG_DONE || header->nlmsg_type == NLMSG_ERROR) return false;
        if (header->nlmsg_type == RTM_NEWADDR) ReadAddressMessage(header, stamps);
    }
    return true;
}

// The IPv4 address list of the kernel (RTM_GETADDR), for the flags and time
// stamps that getifaddrs leaves out. An unanswered request ends after 2 s.
StampMap ReadAddressStamps() {
    StampMap stamps;
    int socketFd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (socketFd < 0) return stamps;
    timeval wait{kNetlinkWaitSeconds, 0};
    setsockopt(socketFd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    struct {
        nlmsghdr header;
        ifaddrmsg message;
    } request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = RTM_GETADDR;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = 1;
    // AF_INET limits the dump to IPv4 addresses, the only kind ListAdapterAddresses keeps.
    request.message.ifa_family = AF_INET;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    // A short or failed send skips reading, and the caller then gets an empty map.
    if (sendto(socketFd, &request, sizeof request, 0, reinterpret_cast<sockaddr*>(&kernel),
               sizeof kernel) == static_cast<ssize_t>(sizeof request)) {
        // Reads batches until DONE, ERROR, a timeout or a recv error.
        while (ReadAddressBatch(socketFd, &stamps)) {
        }
    }
    close(socketFd);
    return stamps;
}

struct Candidate {
    AdapterAddress adapter;
    std::string device;  // the interface without an address label (":1")
    uint32_t address = 0;
    uint32_t mask = 0;
};

bool InSubnet(const Candidate& candidate, uint32_t other) {
    return (candidate.address & candidate.mask) == (other & candidate.mask);
}

// An address gets its interface's default gateway when the gateway lies in
// its subnet, or when no address of that interface holds the gateway in its
// subnet (a gateway reached on the link alone).
void AssignGateways(std::vector<Candidate>* candidates) {
    std::map<std::string, std::string> gateways =
        DefaultGatewaysIn(ReadTextFile("/proc/net/route"));
    for (Candidate& candidate : *candidates) {
        uint32_t gateway = 0;
        auto found = gateways.find(candidate.device);
        // A candidate whose interface has no default gateway route, or whose gateway text does not
        // parse, is left without a gateway.
        if (found == gateways.end() || !ParseDotted(found->second, &gateway)) continue;
        bool held = false;
        for (const Candidate& other : *candidates) {
            // held is true when any address on the same device has the gateway inside its subnet.
            held = held || (other.device == candidate.device && InSubnet(other, gateway));
        }
        if (InSubnet(candidate, gateway) || !held) candidate.adapter.gateway = found->second;
    }
}

bool Usable(const ifaddrs* entry) {
    // Only IPv4 entries that are up, not loopback and have a netmask are kept.
    return entry->ifa_addr && entry->ifa_addr->sa_family == AF_INET && entry->ifa_netmask &&
           (entry->ifa_flags & IFF_UP) && !(entry->ifa_flags & IFF_LOOPBACK);
}

uint32_t Ipv4Of(const sockaddr* address) {
    return reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr;
}

}  // namespace

bool ParseDotted(const std::string& text, uint32_t* networkOrder) {
    in_addr address{};
    // inet_pton accepts only four decimal parts, so "1.2.3" and "::1" both fail.
    if (inet_pton(AF_INET, text.c_str(), &address) != 1) return false;
    *networkOrder = address.s_addr;
    return true;
}

std::string LocalAddressToward(const std::string& host) {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(kDiscardPort);
    // Only a dotted IPv4 host is accepted; anything else gives "".
    if (!ParseDotted(host, &peer.sin_addr.s_addr)) return "";
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return "";
    sockaddr_in local{};
    socklen_t size = sizeof local;
    // Connecting a UDP socket sends no packet. It makes the kernel choose the route and source
    // address, which getsockname then reads back.
    bool found = connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) == 0 &&
                 getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) == 0;
    close(fd);
    if (!found || local.sin_addr.s_addr == htonl(INADDR_ANY)) return "";
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &local.sin_addr, text, sizeof text);
    return text;
}

int ListAdapterAddresses(std::vector<AdapterAddress>* adapters) {
    adapters->clear();
    ifaddrs* list = nullptr;
    // If getifaddrs fails, errno is returned and adapters stays empty. Otherwise the result is 0,
    // even when the netlink dump failed.
    if (getifaddrs(&list) != 0) return errno;
    StampMap stamps = ReadAddressStamps();
    std::vector<Candidate> candidates;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!Usable(entry)) continue;
        Candidate candidate;
        candidate.address = Ipv4Of(entry->ifa_addr);
        candidate.mask = Ipv4Of(entry->ifa_netmask);
        candidate.adapter.interfaceName = entry->ifa_name;
        candidate.adapter.address = Dotted(candidate.address);
        // "eth0:1" becomes "eth0": the label is stripped so the name matches the kernel's
        // interface index and the route table's names.
        candidate.device =
            candidate.adapter.interfaceName.substr(0, candidate.adapter.interfaceName.find(':'));
        auto stamp = stamps.find({if_nametoindex(candidate.device.c_str()), candidate.address});
        // Secondary addresses are dropped. An address missing from the stamps is kept, with
        // obtainedTime left at its default.
        if (stamp != stamps.end() && stamp->second.secondary) continue;
        if (stamp != stamps.end()) candidate.adapter.obtainedTime = stamp->second.obtainedTime;
        candidates.push_back(candidate);
    }
    freeifaddrs(list);
    // Gateways are assigned only after every candidate is known, because the held test looks at
    // all addresses of a device.
    AssignGateways(&candidates);
    for (const Candidate& candidate : candidates) adapters->push_back(candidate.adapter);
    return 0;
}

// Lines: Iface Destination Gateway Flags RefCnt Use Metric Mask ..., the
// addresses as the kernel holds them in memory, printed in hexadecimal.
// Calls visit for every default route (destination and mask 0) that is up.
static void ForEachDefaultRoute(const std::string& routeTable,
                                const std::function<void(const DefaultRoute&)>& visit) {
    std::istringstream lines(routeTable);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string device, destination, gateway, flags, references, use, metric, mask;
        if (!(fields >> device >> destination >> gateway >> flags >> references >> use >> metric >>
              mask))
            continue;
        // Flags, destination, mask and gateway are hexadecimal; the metric is decimal.
        unsigned long routeFlags = std::strtoul(flags.c_str(), nullptr, 16);
        // A default route has destination 0 and mask 0; routes without RTF_UP are skipped.
        bool isDefault = std::strtoul(destination.c_str(), nullptr, 16) == 0 &&
                         std::strtoul(mask.c_str(), nullptr, 16) == 0;
        if (!isDefault || !(routeFlags & RTF_UP)) continue;
        // strtoul returns the same 32-bit value the kernel printed, and its bytes in memory are in
        // network order, so Dotted can read it directly. On a little-endian host, "0101A8C0"
        // becomes 192.168.1.1.
        visit({device, static_cast<uint32_t>(std::strtoul(gateway.c_str(), nullptr, 16)),
               routeFlags, std::strtoul(metric.c_str(), nullptr, 10)});
    }
}

std::map<std::string, std::string> DefaultGatewaysIn(const std::string& routeTable) {
    std::map<std::string, std::string> gateways;
    std::map<std::string, unsigned long> metrics;
    ForEachDefaultRoute(routeTable, [&](const DefaultRoute& route) {
        // Routes without RTF_GATEWAY name no gateway and are skipped.
        if (!(route.flags & RTF_GATEWAY)) return;
        auto known = metrics.find(route.device);
        // For each device the lowest metric wins, and on a tie the earlier line stays. Example:
        // eth0 at metric 100 via A, then at metric 50 via B, gives B.
        if (known != metrics.end() && known->second <= route.metric) return;
        metrics[route.device] = route.metric;
        gateways[route.device] = Dotted(route.gateway);
    });
    return gateways;
}

std::string DefaultRouteInterfaceIn(const std::string& routeTable) {
    std::string chosen;
    unsigned long lowest = 0;
    ForEachDefaultRoute(routeTable, [&](const DefaultRoute& route) {
        // Unlike DefaultGatewaysIn, routes without a gateway count here; reject routes and the "*"
        // device do not.
        if ((route.flags & RTF_REJECT) || route.device == "*") return;
        // The lowest metric across all devices wins, with the earlier line kept on a tie. The
        // result is "" when no default route qualifies.
        if (!chosen.empty() && lowest <= route.metric) return;
        chosen = route.device;
        lowest = route.metric;
    });
    return chosen;
}

std::string DefaultRouteGatewayIn(const std::string& routeTable) {
    std::string device = DefaultRouteInterfaceIn(routeTable);
    std::map<std::string, std::string> gateways = DefaultGatewaysIn(routeTable);
    // Gives "" when the chosen interface has no default route that carries a gateway.
    auto found = gateways.find(device);
    return found == gateways.end() ? std::string() : found->second;
}

std::string DefaultRouteGateway() {
    return DefaultRouteGatewayIn(ReadTextFile("/proc/net/route"));
}

std::string DefaultRouteAddress() {
    std::string device = DefaultRouteInterfaceIn(ReadTextFile("/proc/net/route"));
    std::vector<AdapterAddress> adapters;
    if (device.empty() || ListAdapterAddresses(&adapters) != 0) return std::string();
    for (const AdapterAddress& adapter : adapters) {
        // Returns the first address of that device in getifaddrs order, ignoring any label.
        if (adapter.interfaceName.substr(0, adapter.interfaceName.find(':')) == device)
            return adapter.address;
    }
    return std::string();
}

std::string FirstNameServer() {
    return FirstNameServerIn(ReadTextFile("/etc/resolv.conf"));
}

std::string FirstNameServerIn(const std::string& resolvConf) {
    std::istringstream lines(resolvConf);
    std::string line;
    while (std::getline(lines, line)) {
        // Text from the first '#' or ';' onward is a comment and is cut off before the line is
        // split into words.
        std::istringstream fields(line.substr(0, line.find_first_of("#;")));
        std::string keyword, value;
        uint32_t ignored = 0;
        if (fields >> keyword >> value && keyword == "nameserver" && ParseDotted(value, &ignored))
            return value;
    }
    return std::string();
}

}  // namespace platform
