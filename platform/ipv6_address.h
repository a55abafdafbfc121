// The computer's own global IPv6 address: the one that the router's IPv6
// firewall is asked to open, and the one every such request is sent from.
#pragma once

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

}  // namespace platform
