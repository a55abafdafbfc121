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

// The addresses of a /proc/net/if_inet6 text; lines that cannot be read are
// passed over.
std::vector<Ipv6Candidate> Ipv6AddressesIn(const std::string& table);
// The machine's IPv6 addresses (from /proc/net/if_inet6); empty without IPv6.
std::vector<Ipv6Candidate> ReadIpv6Addresses();
// The interface of the default IPv6 route in a /proc/net/ipv6_route text.
std::string DefaultIpv6InterfaceIn(const std::string& routeTable);
// The interface of the default IPv6 route, "" when there is none.
std::string DefaultIpv6Interface();
// The index of the named interface, 0 when there is none.
unsigned InterfaceIndex(const std::string& name);
// The interface that holds address, "" when none does.
std::string InterfaceOfIpv6Address(const std::string& address);
// The same among candidates.
std::string InterfaceOfIpv6AddressIn(const std::vector<Ipv6Candidate>& candidates,
                                     const std::string& address);

// The address every IPv6 request of this computer names: the named one when
// a name is given and this computer holds it, else the chosen global one.
enum class Ipv6AddressFound {
    kChosen,        // address is the one to use
    kNoGlobal,      // nothing named, and no global address fit to use
    kNamedNotHeld,  // address is the named one, which this computer does not hold
};
struct Ipv6AddressChoice {
    Ipv6AddressFound found = Ipv6AddressFound::kNoGlobal;
    std::string address;
};
Ipv6AddressChoice ChooseOwnIpv6Address(const std::string& named,
                                       const std::vector<Ipv6Candidate>& candidates,
                                       const std::string& defaultInterface);
// The same over the system's tables.
Ipv6AddressChoice OwnIpv6Address(const std::string& named);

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

// Tests read the address and route tables from these files in place of the
// system's; "" for both reads the system's again.
void ReadIpv6TablesFromForTests(const std::string& addressFile, const std::string& routeFile);

}  // namespace platform
