// The IPv6 side of opening a server: which address is opened, the router's
// answers to the IPv6 SSDP search, the firewall service's error texts, and
// the file of kept pinholes.
#include "upnp/pinhole.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ipv6_address.h"
#include "tests/support/fake_igd.h"
#include "upnp/kept_pinholes.h"
#include "upnp/pinhole_errors.h"
#include "upnp/soap_fault.h"
#include "upnp/ssdp_searcher.h"

namespace {

using platform::Ipv6Candidate;

TEST(Ipv6AddressTest, ChoosesAStableGlobalAddressOnTheDefaultRouteInterface) {
    // Each candidate carries a flag word, and 0 stands for an address with none of these marks;
    // the cases below combine these constants to rank candidates.
    const unsigned temporary = platform::kIpv6Temporary;
    const unsigned deprecated = platform::kIpv6Deprecated;
    struct Case {
        const char* what;
        std::vector<Ipv6Candidate> candidates;
        std::string defaultInterface;
        std::string chosen;
    };
    // Each case is a candidate list, the default route's interface and the address expected back
    // ("" when none qualifies). The "preferred over deprecated" case shows that a deprecated
    // stable address loses even to a temporary one, so the deprecated mark outweighs the temporary
    // one. The "only on the default route's interface" case shows that a temporary wlan0 address
    // wins over a flagless docker0 one, because every address off the default interface is dropped
    // before ranking. An empty default interface yields none at all.
    const Case cases[] = {
        {"stable over temporary, whatever the order",
         {{"2001:db8::aaaa", "eth0", temporary}, {"2001:db8::2", "eth0", 0}},
         "eth0",
         "2001:db8::2"},
        {"global over ULA and link-local",
         {{"fd00::2", "eth0", 0}, {"fe80::2", "eth0", 0}, {"2400:1::2", "eth0", 0}},
         "eth0",
         "2400:1::2"},
        {"only a ULA: none", {{"fd00::2", "eth0", 0}, {"fe80::1", "eth0", 0}}, "eth0", ""},
        {"a temporary one when it is the only global one",
         {{"fd00::2", "eth0", 0}, {"2001:db8::aaaa", "eth0", temporary}},
         "eth0",
         "2001:db8::aaaa"},
        {"preferred over deprecated",
         {{"2001:db8::1", "eth0", deprecated}, {"2001:db8::3", "eth0", temporary}},
         "eth0",
         "2001:db8::3"},
        {"never a tentative or duplicate address",
         {{"2001:db8::1", "eth0", platform::kIpv6Tentative},
          {"2001:db8::2", "eth0", platform::kIpv6DadFailed}},
         "eth0",
         ""},
        {"only on the default route's interface",
         {{"2001:db8::1", "docker0", 0}, {"2001:db8:1::5", "wlan0", temporary}},
         "wlan0",
         "2001:db8:1::5"},
        {"no default route: none", {{"2001:db8::1", "eth0", 0}}, "", ""},
        {"outside 2000::/3 is not global",
         {{"4000::1", "eth0", 0}, {"::1", "eth0", 0}},
         "eth0",
         ""},
    };
    // The streamed case text names the failing case, since the table is checked in a single loop.
    for (const Case& c : cases) {
        EXPECT_EQ(platform::ChooseIpv6Address(c.candidates, c.defaultInterface), c.chosen)
            << c.what;
    }
}

// Lines as the kernel writes /proc/net/if_inet6: address, index, prefix
// length, scope, flags (permanent 0x80 beside the ones the choice reads), name.
std::string KernelLine(const char* hex, const char* flags, const char* name) {
    // For example, KernelLine(stable, "80", "eth0") gives the 32-digit hex, then " 02 40 00 80
    // eth0" and a line feed. Index, prefix length and scope are fixed, so only the address, flags
    // and name differ between cases.
    return std::string(hex) + " 02 40 00 " + flags + " " + name + "\n";
}

// Kernel text goes through Ipv6AddressesIn and then ChooseIpv6Address with eth0 as the default
// interface. The parser must therefore turn the flag field into the same candidate flags that the
// first test builds by hand, and must print addresses in compressed form.
TEST(Ipv6AddressTest, ChoosesFromTheKernelTableByItsFlags) {
    const char* stable = "20010db8000000000000000000000002";
    // This parses to 2001:db8::a:a0a, and the expected values below use that compressed spelling.
    const char* privacy = "20010db80000000000000000000a0a0a";
    const char* ula = "fd000000000000000000000000000002";
    const char* linkLocal = "fe800000000000000000000000000002";
    struct Case {
        const char* what;
        std::string table;
        const char* chosen;
    };
    // Going by the case names, "c0" marks the stable address tentative, "88" marks it a duplicate
    // and "21" makes the other one deprecated. In "broken lines", a line with only 8 hex digits, a
    // line that is not a table row at all, and a line with a non-hex digit are all skipped. The
    // valid line among them is still read, so one bad line never discards the table.
    const Case cases[] = {
        {"stable over temporary",
         KernelLine(privacy, "01", "eth0") + KernelLine(stable, "80", "eth0"), "2001:db8::2"},
        {"a tentative stable one gives way to a temporary one",
         KernelLine(stable, "c0", "eth0") + KernelLine(privacy, "01", "eth0"),
         "2001:db8::a:a0a"},
        {"a duplicate stable one gives way to a deprecated one",
         KernelLine(stable, "88", "eth0") + KernelLine(privacy, "21", "eth0"), "2001:db8::a:a0a"},
        {"tentative only: none",
         KernelLine(stable, "c0", "eth0") + KernelLine(ula, "80", "eth0") +
             KernelLine(linkLocal, "80", "eth0"),
         ""},
        {"broken lines are passed over",
         "20010db8 02 40 00 80 eth0\nnot a line\n" + KernelLine(stable, "80", "eth0") +
             "zz010db8000000000000000000000003 02 40 00 80 eth0\n",
         "2001:db8::2"},
        {"another interface's address is not taken", KernelLine(stable, "80", "wlan0"), ""},
    };
    for (const Case& c : cases) {
        // The parse result is handed straight to the choice, with eth0 fixed as the default
        // interface for every case.
        std::vector<Ipv6Candidate> read = platform::Ipv6AddressesIn(c.table);
        EXPECT_EQ(platform::ChooseIpv6Address(read, "eth0"), c.chosen) << c.what;
    }
}

// 設定/IPv6Address is used when this computer holds it, on any interface and
// whatever its flags; the chosen global address only when nothing is named.
TEST(Ipv6AddressTest, NamedAddressIsUsedWhenHeld) {
    using platform::Ipv6AddressFound;
    // Only the eth0 entry is global and on the default interface. The wlan0 entry is a temporary
    // ULA, which the automatic choice would never take.
    const std::vector<Ipv6Candidate> held = {
        {"2001:db8::2", "eth0", 0},
        {"fd00::9", "wlan0", platform::kIpv6Temporary},
    };
    struct Case {
        const char* named;
        Ipv6AddressFound found;
        const char* address;
    };
    // A named address wins over any flag or interface rule: fd00::9 is taken although it is a
    // temporary ULA on wlan0. "fd00:0::0009" also matches fd00::9, so holding is judged by address
    // value. The address is handed back spelled as it was named. Names not held, IPv4 text
    // included, come back as kNamedNotHeld with the name echoed.
    const Case cases[] = {
        {"", Ipv6AddressFound::kChosen, "2001:db8::2"},
        {"fd00::9", Ipv6AddressFound::kChosen, "fd00::9"},
        {"fd00:0::0009", Ipv6AddressFound::kChosen, "fd00:0::0009"},
        {"2001:db8::3", Ipv6AddressFound::kNamedNotHeld, "2001:db8::3"},
        {"10.77.0.2", Ipv6AddressFound::kNamedNotHeld, "10.77.0.2"},
    };
    for (const Case& c : cases) {
        platform::Ipv6AddressChoice choice = platform::ChooseOwnIpv6Address(c.named, held, "eth0");
        EXPECT_EQ(c.found, choice.found) << c.named;
        EXPECT_EQ(c.address, choice.address) << c.named;
    }
    // With nothing named and no default interface, no global address can be chosen, and the result
    // says so.
    EXPECT_EQ(Ipv6AddressFound::kNoGlobal, platform::ChooseOwnIpv6Address("", held, "").found);
}

// The default IPv6 route's next hop, as PCP over IPv6 asks it: a link-local
// one with the zone of its interface, none for a route without a next hop
// or one that rejects traffic.
TEST(Ipv6Gateway, IsTheDefaultRoutesNextHop) {
    // All-zero destination with prefix length 00: the default route. The next hop and the
    // remaining fields are appended per case.
    const std::string any =
        "00000000000000000000000000000000 00 00000000000000000000000000000000 00 ";
    // A route to one network rather than the default. A table holding only this kind of line
    // yields no gateway.
    const std::string net =
        "20010db8007700000000000000000000 40 00000000000000000000000000000000 00 ";
    const std::string global = "20010db8007700000000000000000001";
    const std::string linkLocal = "fe800000000000000000000000000001";
    const std::string none = "00000000000000000000000000000000";
    // Trailing fields and padding for a usable route; the interface name follows directly.
    const std::string used = " 00000400 00000003 00000000 00000003     ";
    // Trailing fields for a route that rejects traffic, per the comment above the test.
    const std::string rejects = " ffffffff 00000001 00000000 00200200       ";
    struct Case {
        std::string table;
        const char* gateway;
    };
    // The first case puts a network route before the default one, so the lookup must skip
    // non-default lines rather than take the first line. The link-local next hop gains "%eth0",
    // taken from the line's own interface field. An all-zero next hop, a rejecting route, a table
    // with no default route, an empty table and garbage all give "".
    const std::vector<Case> cases = {
        {net + none + used + "lan0\n" + any + global + used + "lan0\n", "2001:db8:77::1"},
        {any + linkLocal + used + "eth0\n", "fe80::1%eth0"},
        {any + none + used + "ppp0\n", ""},
        {any + none + rejects + "lo\n", ""},
        {net + none + used + "lan0\n", ""},
        {"", ""},
        {"garbage\n", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::DefaultIpv6GatewayIn(c.table), c.gateway) << c.table;
}

std::string Answer(const std::string& status, const std::string& type,
                   const std::string& location) {
    // Builds an SSDP answer. An empty type or location leaves that header out, so cases can test a
    // missing ST or LOCATION.
    std::string text = "HTTP/1.1 " + status + "\r\nCACHE-CONTROL: max-age=120\r\n";
    if (!type.empty()) text += "ST: " + type + "\r\n";
    if (!location.empty()) text += "LOCATION: " + location + "\r\n";
    return text + "SERVER: Debian UPnP/1.1 MiniUPnPd/2.3.1\r\n\r\n";
}

// PinholeLocationFromAnswer returns LOCATION only when the status is 200, ST is kIpv6FirewallType
// and the URL is http with a bracketed IPv6 host. The zone stays percent-encoded as %25eth0. Every
// other answer gives "".
TEST(PinholeSearchTest, TakesOnlyIpv6LocationsOfTheFirewallService) {
    const std::string v6 = "http://[2001:db8:77::1]:2869/rootDesc.xml";
    struct Case {
        const char* what;
        std::string answer;
        std::string location;
    };
    const Case cases[] = {
        {"the service at an IPv6 URL", Answer("200 OK", kIpv6FirewallType, v6), v6},
        {"a link-local URL with its zone",
         Answer("200 OK", kIpv6FirewallType, "http://[fe80::1%25eth0]:2869/d.xml"),
         "http://[fe80::1%25eth0]:2869/d.xml"},
        {"an IPv4 URL", Answer("200 OK", kIpv6FirewallType, "http://10.77.0.1:2869/d.xml"), ""},
        {"another service", Answer("200 OK", "urn:schemas-upnp-org:service:WANIPConnection:2", v6),
         ""},
        {"not 200", Answer("404 Not Found", kIpv6FirewallType, v6), ""},
        {"no LOCATION", Answer("200 OK", kIpv6FirewallType, ""), ""},
        {"no ST", Answer("200 OK", "", v6), ""},
        {"another scheme", Answer("200 OK", kIpv6FirewallType, "file:///etc/passwd"), ""},
        {"an empty datagram", "", ""},
    };
    for (const Case& c : cases) {
        // Resetting before each case means no case can depend on searcher state left by the one
        // before it.
        ResetSsdpForTests();
        EXPECT_EQ(PinholeLocationFromAnswer(c.answer), c.location) << c.what;
    }
}

TEST(PinholeErrorsTest, ExplainsTheFirewallServiceCodesInJapanese) {
    // These are the firewall service's codes that must each have advice: 606 and 701 through 707.
    for (int code : {606, 701, 702, 703, 704, 705, 706, 707}) {
        std::string advice = PinholeErrorAdvice(code);
        EXPECT_FALSE(advice.empty()) << code;
        std::string text = PinholeFaultExplanation(SoapFaultBody(code, "x"));
        // rfind with a start of 0 is a starts-with check. The explanation must begin with a space,
        // "UPnPエラー", the code and a space.
        EXPECT_EQ(text.rfind(" UPnPエラー" + std::to_string(code) + " ", 0), 0u) << text;
        EXPECT_NE(text.find(advice), std::string::npos) << text;
    }
    // 606 from the firewall service is about the asking address, not about
    // read-only UPnP as for port mappings.
    EXPECT_NE(PinholeFaultExplanation(SoapFaultBody(606, "x")).find("IPv6Address"),
              std::string::npos);
    // Codes outside the firewall set fall back to the port-mapping explanation unchanged.
    EXPECT_EQ(PinholeFaultExplanation(SoapFaultBody(402, "Invalid Args")),
              FaultExplanation(SoapFaultBody(402, "Invalid Args")));
    // A body that holds no fault has no explanation at all.
    EXPECT_EQ(PinholeFaultExplanation("<html>busy</html>"), "");
    // 708 is outside the table, so unknown codes get empty advice rather than a null pointer that
    // EXPECT_STREQ would see.
    EXPECT_STREQ(PinholeErrorAdvice(708), "");
}

// Six tab-separated fields: UniqueID, port, protocol, address, lease seconds and a time. Lapses
// adds the lease to the time: 1800000000 + 86400 = 1800086400.
const char kGoodLine[] = "12\t8000\tTCP\t2001:db8:77::2\t86400\t1800000000\n";

TEST(KeptPinholesTest, RoundTripsThroughTheFileText) {
    std::vector<KeptPinhole> pinholes;
    std::string error;
    // The second line shows that UniqueID 0, a one-second lease and a time of 0 are all within
    // range.
    ASSERT_TRUE(ParseKeptPinholes(std::string(kGoodLine) + "0\t53\tUDP\tfd00::2\t1\t0\n", &pinholes,
                                  &error))
        << error;
    ASSERT_EQ(pinholes.size(), 2u);
    EXPECT_EQ(pinholes[0].uniqueId, "12");
    EXPECT_EQ(pinholes[0].port, 8000);
    EXPECT_EQ(pinholes[0].protocol, "TCP");
    EXPECT_EQ(pinholes[0].address, "2001:db8:77::2");
    EXPECT_EQ(pinholes[0].lease, 86400);
    EXPECT_EQ(pinholes[0].Lapses(), 1800086400);
    EXPECT_EQ(pinholes[1].protocol, "UDP");
    // Formatting reproduces the parsed text byte for byte, trailing line feed included.
    EXPECT_EQ(FormatKeptPinholes(pinholes), std::string(kGoodLine) + "0\t53\tUDP\tfd00::2\t1\t0\n");
    // pinholes still holds two entries here, so a successful parse must replace the vector's
    // contents, not append to it.
    EXPECT_TRUE(ParseKeptPinholes("", &pinholes, &error));
    EXPECT_TRUE(pinholes.empty());
}

TEST(KeptPinholesTest, RefusesTheWholeFileAtTheFirstBadLine) {
    // The good UniqueID has 2 digits and six is refused. Ports must fall in 1 to 65535 with no
    // sign, and the protocol is matched case-sensitively. The lease must be between 1 and 86400
    // seconds. CR line ends and blank lines are refused, not skipped.
    const char* bad[] = {
        "12\t8000\tTCP\t2001:db8:77::2\t86400\n",              // a field missing
        "12\t8000\tTCP\t2001:db8:77::2\t86400\t1\t9\n",        // a field too many
        "x\t8000\tTCP\t2001:db8:77::2\t86400\t1\n",            // UniqueID not a number
        "123456\t8000\tTCP\t2001:db8:77::2\t86400\t1\n",       // UniqueID too long
        "12\t0\tTCP\t2001:db8:77::2\t86400\t1\n",              // port 0
        "12\t65536\tTCP\t2001:db8:77::2\t86400\t1\n",          // port too high
        "12\t-80\tTCP\t2001:db8:77::2\t86400\t1\n",            // a sign
        "12\t8000\ttcp\t2001:db8:77::2\t86400\t1\n",           // protocol spelling
        "12\t8000\tTCP\t10.77.0.2\t86400\t1\n",                // an IPv4 address
        "12\t8000\tTCP\t2001:db8:77::2\t86401\t1\n",           // lease over a day
        "12\t8000\tTCP\t2001:db8:77::2\t0\t1\n",               // lease 0
        "12\t8000\tTCP\t2001:db8:77::2\t60\t9999999999999\n",  // time past the limit
        "12\t8000\tTCP\t2001:db8:77::2\t60\t1\r\n",            // a carriage return
        "\n",                                                  // an empty line
    };
    for (const char* line : bad) {
        std::vector<KeptPinhole> pinholes;
        std::string error;
        // Each bad line comes after a good one. Failure must leave the vector empty, so a good
        // first line never survives as a partial result.
        EXPECT_FALSE(ParseKeptPinholes(std::string(kGoodLine) + line, &pinholes, &error)) << line;
        EXPECT_TRUE(pinholes.empty()) << line;
        // The error text must name the line number, here 2.
        EXPECT_NE(error.find("2"), std::string::npos) << error;  // names line 2
    }
    std::string many;
    // This builds kMaxKeptPinholes + 1 copies of a good line, one more than the limit, so the
    // count alone makes the file fail.
    for (size_t i = 0; i <= kMaxKeptPinholes; ++i) many += kGoodLine;
    std::vector<KeptPinhole> pinholes;
    std::string error;
    EXPECT_FALSE(ParseKeptPinholes(many, &pinholes, &error));
}

}  // namespace
