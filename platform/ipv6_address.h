// The computer's own global IPv6 address: the one that the router's IPv6
// firewall is asked to open, and the one every such request is sent from.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Address flags as the kernel reports them.
constexpr unsigned kIpv6Temporary = 0x01;   // a privacy address, replaced daily
constexpr unsigned kIpv6DadFailed = 0x08;   // another host holds it
constexpr unsigned kIpv6Deprecated = 0x20;  // no longer for new connections
constexpr unsigned kIpv6Tentative = 0x40;   // duplicate detection still runs

struct Ipv6Candidate {
    std::string address;        // compressed text, "2001:db8::2"
    std::string interfaceName;  // "eth0"
    unsigned flags = 0;
};

// True for a text IPv6 address in 2000::/3 (documentation prefix included).
bool IsGlobalIpv6(const std::string& address);

// The global address on defaultInterface, stable before temporary and
// preferred before deprecated; tentative and duplicate addresses never.
// "" when there is none.
std::string ChooseIpv6Address(const std::vector<Ipv6Candidate>& candidates,
                              const std::string& defaultInterface);

// The machine's IPv6 addresses (from /proc/net/if_inet6); empty without IPv6.
std::vector<Ipv6Candidate> ReadIpv6Addresses();
// The interface of the default IPv6 route, "" when there is none.
std::string DefaultIpv6Interface();
// The index of the named interface, 0 when there is none.
unsigned InterfaceIndex(const std::string& name);
// The interface that holds address, "" when none does.
std::string InterfaceOfIpv6Address(const std::string& address);

// The chosen global address of this computer, "" when it has none.
std::string GlobalIpv6Address();

using Ipv6Bytes = std::array<uint8_t, 16>;
// A text IPv6 address without a zone ("2001:db8::2") to its 16 bytes.
bool ParseIpv6(const std::string& text, Ipv6Bytes* bytes);
// 16 bytes as a compressed text.
std::string Ipv6Text(const Ipv6Bytes& bytes);

// The next hop of the default IPv6 route in a /proc/net/ipv6_route text: a
// link-local one carries its interface as the zone ("fe80::1%eth0"), as a
// socket needs it. "" when there is no default route or it has no next hop.
std::string DefaultIpv6GatewayIn(const std::string& routeTable);
// The same for the system's route table.
std::string DefaultIpv6Gateway();

}  // namespace platform
