/*
 * Reads the kernel's IPv6 address and route tables and picks from them this computer's global
 * address and its default gateway. Each lookup has a text parser (the ...In functions) and a
 * wrapper that feeds it the system file, or the files set by ReadIpv6TablesFromForTests. Address
 * choice ranks only candidates on the default route's interface. Interface and gateway lookups
 * share FindDefaultIpv6Route, so both see the same route.
 */
#include <arpa/inet.h>
#include <net/if.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/ipv6_address.h"

namespace platform {

namespace {

constexpr char kAddressFile[] = "/proc/net/if_inet6";
constexpr char kRouteFile[] = "/proc/net/ipv6_route";
// Both files have one short line per address or route; a machine with more
// than this is not read further.
constexpr int kMaxLines = 4096;

std::string g_addressFileForTests;
std::string g_routeFileForTests;

// The first kMaxLines lines of a table file, "" when it cannot be read.
std::string TableText(const std::string& testFile, const char* systemFile) {
    // A missing or unreadable file gives a failed stream, so the loop adds nothing and the result
    // is "".
    std::ifstream file(testFile.empty() ? systemFile : testFile.c_str());
    std::string text, line;
    for (int count = 0; count < kMaxLines && std::getline(file, line); ++count) text += line + "\n";
    return text;
}

// 1 for a stable preferred address, up to 4 for a temporary deprecated one; 0
// for one that must not be used.
int Rank(const Ipv6Candidate& candidate) {
    // Lower ranks win. Deprecated adds 2 and temporary adds 1, so a deprecated stable address (3)
    // loses to a preferred temporary one (2).
    if (candidate.flags & (kIpv6DadFailed | kIpv6Tentative)) return 0;
    if (!IsGlobalIpv6(candidate.address)) return 0;
    int rank = 1;
    if (candidate.flags & kIpv6Temporary) rank += 1;
    if (candidate.flags & kIpv6Deprecated) rank += 2;
    return rank;
}

// "20010db8000000000000000000000002" as a compressed address text, "" when
// the field is not 32 hex digits.
std::string FromHex(const std::string& hex) {
    if (hex.size() != 32) return "";
    in6_addr address{};
    for (int i = 0; i < 16; ++i) {
        unsigned byte = 0;
        // Each pair of hex digits fills the next byte, so the 32 digits give the 16 bytes in
        // network order.
        if (std::sscanf(hex.c_str() + 2 * i, "%2x", &byte) != 1) return "";
        address.s6_addr[i] = static_cast<unsigned char>(byte);
    }
    char text[INET6_ADDRSTRLEN] = "";
    inet_ntop(AF_INET6, &address, text, sizeof text);
    return text;
}

}  // namespace

bool IsGlobalIpv6(const std::string& address) {
    in6_addr parsed{};
    if (inet_pton(AF_INET6, address.c_str(), &parsed) != 1) return false;
    // Keeps first bytes 0x20 to 0x3f (top bits 001). 2001:db8::2 passes, while fe80::1 and fd00::1
    // give 0xe0 after masking and fail.
    return (parsed.s6_addr[0] & 0xe0) == 0x20;
}

std::string ChooseIpv6Address(const std::vector<Ipv6Candidate>& candidates,
                              const std::string& defaultInterface) {
    const Ipv6Candidate* best = nullptr;
    int bestRank = 0;
    for (const Ipv6Candidate& candidate : candidates) {
        // An empty defaultInterface matches no candidate, so without a default route the result is
        // "".
        if (defaultInterface.empty() || candidate.interfaceName != defaultInterface) continue;
        int rank = Rank(candidate);
        // The strict < keeps the first of several equal ranks, so table order breaks ties.
        if (rank != 0 && (best == nullptr || rank < bestRank)) {
            best = &candidate;
            bestRank = rank;
        }
    }
    return best ? best->address : "";
}

std::vector<Ipv6Candidate> Ipv6AddressesIn(const std::string& table) {
    std::vector<Ipv6Candidate> candidates;
    std::istringstream lines(table);
    std::string line;
    for (int count = 0; count < kMaxLines && std::getline(lines, line); ++count) {
        std::istringstream fields(line);
        std::string hex, index, prefix, scope, flags, name;
        // Fields are address, interface index, prefix length, scope, flags (hex) and interface
        // name. A line with fewer fields is skipped.
        if (!(fields >> hex >> index >> prefix >> scope >> flags >> name)) continue;
        Ipv6Candidate candidate;
        candidate.address = FromHex(hex);
        candidate.interfaceName = name;
        candidate.flags = static_cast<unsigned>(std::strtoul(flags.c_str(), nullptr, 16));
        if (!candidate.address.empty()) candidates.push_back(candidate);
    }
    return candidates;
}

std::vector<Ipv6Candidate> ReadIpv6Addresses() {
    return Ipv6AddressesIn(TableText(g_addressFileForTests, kAddressFile));
}

namespace {

// The first usable default route of an IPv6 route table (the kernel's
// format): its next hop (hex) and interface; false when there is none.
bool FindDefaultIpv6Route(std::istream& lines, std::string* nextHop, std::string* name) {
    std::string line;
    for (int count = 0; count < kMaxLines && std::getline(lines, line); ++count) {
        std::istringstream fields(line);
        std::string destination, destinationLength, source, sourceLength, metric, uses, refs, flags;
        if (!(fields >> destination >> destinationLength >> source >> sourceLength >> *nextHop >>
              metric >> uses >> refs >> flags >> *name)) {
            continue;
        }
        // Route flags are hex, and 0x0200 marks a route that rejects traffic, such as an
        // unreachable default.
        bool unreachable = std::strtoul(flags.c_str(), nullptr, 16) & 0x0200;  // RTF_REJECT
        // A destination length of "00" is ::/0. The first fitting line in table order is taken and
        // metrics are not compared. On false the outputs hold leftovers from the last line, so
        // callers read them only on true.
        if (destinationLength == "00" && !unreachable && *name != "lo") return true;
    }
    return false;
}

}  // namespace

std::string DefaultIpv6InterfaceIn(const std::string& routeTable) {
    std::istringstream lines(routeTable);
    std::string nextHop, name;
    return FindDefaultIpv6Route(lines, &nextHop, &name) ? name : "";
}

std::string DefaultIpv6Interface() {
    return DefaultIpv6InterfaceIn(TableText(g_routeFileForTests, kRouteFile));
}

unsigned InterfaceIndex(const std::string& name) {
    return if_nametoindex(name.c_str());
}

std::string InterfaceOfIpv6Address(const std::string& address) {
    return InterfaceOfIpv6AddressIn(ReadIpv6Addresses(), address);
}

std::string InterfaceOfIpv6AddressIn(const std::vector<Ipv6Candidate>& candidates,
                                     const std::string& address) {
    in6_addr wanted{};
    // Comparing parsed bytes lets differently written forms match, so "2001:0db8:0::2" finds a
    // candidate listed as "2001:db8::2".
    if (inet_pton(AF_INET6, address.c_str(), &wanted) != 1) return "";
    for (const Ipv6Candidate& candidate : candidates) {
        in6_addr held{};
        if (inet_pton(AF_INET6, candidate.address.c_str(), &held) == 1 &&
            IN6_ARE_ADDR_EQUAL(&held, &wanted)) {
            return candidate.interfaceName;
        }
    }
    return "";
}

Ipv6AddressChoice ChooseOwnIpv6Address(const std::string& named,
                                       const std::vector<Ipv6Candidate>& candidates,
                                       const std::string& defaultInterface) {
    if (!named.empty()) {
        // A candidate with this address on any interface, with any flags, counts as held; Rank is
        // not applied to a named address.
        bool held = !InterfaceOfIpv6AddressIn(candidates, named).empty();
        return {held ? Ipv6AddressFound::kChosen : Ipv6AddressFound::kNamedNotHeld, named};
    }
    std::string chosen = ChooseIpv6Address(candidates, defaultInterface);
    return {chosen.empty() ? Ipv6AddressFound::kNoGlobal : Ipv6AddressFound::kChosen, chosen};
}

Ipv6AddressChoice OwnIpv6Address(const std::string& named) {
    return ChooseOwnIpv6Address(named, ReadIpv6Addresses(), DefaultIpv6Interface());
}

bool ParseIpv6(const std::string& text, Ipv6Bytes* bytes) {
    in6_addr parsed{};
    // inet_pton accepts no zone suffix, so "fe80::1%eth0" returns false.
    if (inet_pton(AF_INET6, text.c_str(), &parsed) != 1) return false;
    std::copy(parsed.s6_addr, parsed.s6_addr + 16, bytes->begin());
    return true;
}

std::string Ipv6Text(const Ipv6Bytes& bytes) {
    in6_addr address{};
    std::copy(bytes.begin(), bytes.end(), address.s6_addr);
    char text[INET6_ADDRSTRLEN] = "";
    inet_ntop(AF_INET6, &address, text, sizeof text);
    return text;
}

std::string DefaultIpv6GatewayIn(const std::string& routeTable) {
    std::istringstream lines(routeTable);
    std::string nextHop, name;
    if (!FindDefaultIpv6Route(lines, &nextHop, &name)) return "";
    std::string gateway = FromHex(nextHop);
    Ipv6Bytes bytes{};
    // A next hop of all zeros ("::") is a default route without a gateway.
    if (gateway.empty() || !ParseIpv6(gateway, &bytes) || gateway == "::") return "";
    // Matches fe80::/10, meaning first byte 0xfe and second byte 0x80 to 0xbf. So fe80 matches and
    // fec0 does not.
    bool linkLocal = bytes[0] == 0xfe && (bytes[1] & 0xc0) == 0x80;
    return linkLocal ? gateway + "%" + name : gateway;
}

std::string DefaultIpv6Gateway() {
    return DefaultIpv6GatewayIn(TableText(g_routeFileForTests, kRouteFile));
}

void ReadIpv6TablesFromForTests(const std::string& addressFile, const std::string& routeFile) {
    // Every later table read uses these files until both are set back to "".
    g_addressFileForTests = addressFile;
    g_routeFileForTests = routeFile;
}

}  // namespace platform
