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
    const unsigned temporary = platform::kIpv6Temporary;
    const unsigned deprecated = platform::kIpv6Deprecated;
    struct Case {
        const char* what;
        std::vector<Ipv6Candidate> candidates;
        std::string defaultInterface;
        std::string chosen;
    };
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
    for (const Case& c : cases) {
        EXPECT_EQ(platform::ChooseIpv6Address(c.candidates, c.defaultInterface), c.chosen)
            << c.what;
    }
}

// The default IPv6 route's next hop, as PCP over IPv6 asks it: a link-local
// one with the zone of its interface, none for a route without a next hop
// or one that rejects traffic.
TEST(Ipv6Gateway, IsTheDefaultRoutesNextHop) {
    const std::string any =
        "00000000000000000000000000000000 00 00000000000000000000000000000000 00 ";
    const std::string net =
        "20010db8007700000000000000000000 40 00000000000000000000000000000000 00 ";
    const std::string global = "20010db8007700000000000000000001";
    const std::string linkLocal = "fe800000000000000000000000000001";
    const std::string none = "00000000000000000000000000000000";
    const std::string used = " 00000400 00000003 00000000 00000003     ";
    const std::string rejects = " ffffffff 00000001 00000000 00200200       ";
    struct Case {
        std::string table;
        const char* gateway;
    };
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
    std::string text = "HTTP/1.1 " + status + "\r\nCACHE-CONTROL: max-age=120\r\n";
    if (!type.empty()) text += "ST: " + type + "\r\n";
    if (!location.empty()) text += "LOCATION: " + location + "\r\n";
    return text + "SERVER: Debian UPnP/1.1 MiniUPnPd/2.3.1\r\n\r\n";
}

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
        ResetSsdpForTests();
        EXPECT_EQ(PinholeLocationFromAnswer(c.answer), c.location) << c.what;
    }
}

TEST(PinholeErrorsTest, ExplainsTheFirewallServiceCodesInJapanese) {
    for (int code : {606, 701, 702, 703, 704, 705, 706, 707}) {
        std::string advice = PinholeErrorAdvice(code);
        EXPECT_FALSE(advice.empty()) << code;
        std::string text = PinholeFaultExplanation(SoapFaultBody(code, "x"));
        EXPECT_EQ(text.rfind(" UPnPエラー" + std::to_string(code) + " ", 0), 0u) << text;
        EXPECT_NE(text.find(advice), std::string::npos) << text;
    }
    // 606 from the firewall service is about the asking address, not about
    // read-only UPnP as for port mappings.
    EXPECT_NE(PinholeFaultExplanation(SoapFaultBody(606, "x")).find("IPv6Address"),
              std::string::npos);
    EXPECT_EQ(PinholeFaultExplanation(SoapFaultBody(402, "Invalid Args")),
              FaultExplanation(SoapFaultBody(402, "Invalid Args")));
    EXPECT_EQ(PinholeFaultExplanation("<html>busy</html>"), "");
    EXPECT_STREQ(PinholeErrorAdvice(708), "");
}

const char kGoodLine[] = "12\t8000\tTCP\t2001:db8:77::2\t86400\t1800000000\n";

TEST(KeptPinholesTest, RoundTripsThroughTheFileText) {
    std::vector<KeptPinhole> pinholes;
    std::string error;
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
    EXPECT_EQ(FormatKeptPinholes(pinholes), std::string(kGoodLine) + "0\t53\tUDP\tfd00::2\t1\t0\n");
    EXPECT_TRUE(ParseKeptPinholes("", &pinholes, &error));
    EXPECT_TRUE(pinholes.empty());
}

TEST(KeptPinholesTest, RefusesTheWholeFileAtTheFirstBadLine) {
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
        EXPECT_FALSE(ParseKeptPinholes(std::string(kGoodLine) + line, &pinholes, &error)) << line;
        EXPECT_TRUE(pinholes.empty()) << line;
        EXPECT_NE(error.find("2"), std::string::npos) << error;  // names line 2
    }
    std::string many;
    for (size_t i = 0; i <= kMaxKeptPinholes; ++i) many += kGoodLine;
    std::vector<KeptPinhole> pinholes;
    std::string error;
    EXPECT_FALSE(ParseKeptPinholes(many, &pinholes, &error));
}

}  // namespace
