// Why a port that the router opened may still not be reached: one verdict on
// the line between the router and the Internet, from what the router
// reported, what the test server saw and how the port-open test went. Pure:
// every fact is gathered by the caller.
#pragma once

#include <string>
#include <vector>

enum class LineKind {
    kOpen,               // the path works
    kCarrierNat,         // the provider's NAT (100.64.0.0/10, DS-Lite) sits in front
    kMapE,               // the router may use only a set of ports
    kPortRewritingNat,   // a NAT rewrites source ports in a way MAP-E shares
    kDoubleNat,          // the router's WAN address is private: a second router in front
    kNatBeforeInternet,  // a global WAN address, but the Internet sees another one
    kFiltered,           // mapped, yet nothing came in: a firewall
    kUnknown,
};

struct PortRange {
    int first = 0;
    int last = 0;
};

struct LineFacts {
    bool routerAnswered = false;  // the router answered GetExternalIPAddress
    std::string wanAddress;       // what it reported; "" for none
    std::string seenAddress;      // the address the test server saw; "" when unknown
    std::vector<int> seenPorts;   // source ports it saw for connections from distinct
                                  // local ports chosen by this computer
    bool globalIpv6 = false;      // this computer has an address in 2000::/3
    int addMappingError = 0;      // UPnP error code of a refused AddPortMapping
    bool mapped = false;          // the test's mapping was made
    bool serverAnswered = false;  // the test server answered the request to connect back
    bool reached = false;         // its connection reached this computer
    int testedPort = 0;
};

struct LineVerdict {
    LineKind kind = LineKind::kUnknown;
    bool dsLite = false;                 // carrier NAT of an IPv4-over-IPv6 line
    std::vector<PortRange> usablePorts;  // the MAP-E port set
    bool testedPortUsable = false;       // the tested port lies in that set
    bool mapEFromIpv6 = false;           // the seen ports filled one block only: MAP-E is
                                         // inferred from this computer's global IPv6 address
    std::string wanAddress;
    std::string seenAddress;
    int testedPort = 0;
};

LineVerdict JudgeLine(const LineFacts& facts);

// The fixed word for scripts: "open", "carrier-nat", "map-e",
// "port-rewriting-nat", ...
const char* LineWord(LineKind kind);
// "verdict: WORD", with the usable port ranges after "map-e".
std::string LineVerdictLine(const LineVerdict& verdict);
// What the verdict means and what to do, in one paragraph.
std::string LineVerdictExplanation(const LineVerdict& verdict);
// "【回線判定】WORD" and the explanation, each line ending in CR LF.
std::string LineVerdictText(const LineVerdict& verdict);
// A few words naming the cause for the main window's status line; "" for
// open and unknown.
std::string LineVerdictName(const LineVerdict& verdict);

// The common Japanese MAP-E parameters: 4 offset bits and an 8-bit PSID.
constexpr int kMapEOffsetBits = 4;
constexpr int kMapEPsidBits = 8;

// The ports of a MAP-E port set: every port whose psidBits bits after the
// first offsetBits bits equal psid, except those whose first offsetBits bits
// are all zero. One range per value of the first bits, in ascending order.
std::vector<PortRange> MapEPortSet(int psid, int offsetBits, int psidBits);
// True when every port shares the PSID bits (at least two ports); psid
// receives them.
bool SharedPsid(const std::vector<int>& ports, int offsetBits, int psidBits, int* psid);
// "4944-4959,9040-9055,..."
std::string PortRangesText(const std::vector<PortRange>& ranges);
