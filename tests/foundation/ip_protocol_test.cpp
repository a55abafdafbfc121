// The protocol word: which spellings are a protocol, and that its name
// reads back as itself.
#include "foundation/ip_protocol.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One spelling and what ParseIpProtocol must give for it, std::nullopt meaning no protocol.
struct WordCase {
    std::string word;
    std::optional<IpProtocol> read;
};

TEST(IpProtocolTest, ReadsTheTwoWordsInAnyCaseAndNothingElse) {
    // Only TCP or UDP in any mix of case passes; spaces, a prefix, extra letters or a NUL inside
    // the string fail, so the whole length counts, not just up to the NUL.
    const WordCase cases[] = {
        {"TCP", IpProtocol::kTcp},   {"tcp", IpProtocol::kTcp},   {"Udp", IpProtocol::kUdp},
        {"UDP", IpProtocol::kUdp},   {"", std::nullopt},          {"TCP ", std::nullopt},
        {" UDP", std::nullopt},      {"TC", std::nullopt},        {"TCPX", std::nullopt},
        {std::string("TCP\0", 4), std::nullopt},                  {"SCTP", std::nullopt},
        {std::string("UD\0", 3), std::nullopt},
    };
    // Brackets around the word make stray spaces visible in a failure.
    for (const WordCase& c : cases) EXPECT_EQ(ParseIpProtocol(c.word), c.read) << "[" << c.word << "]";
}

TEST(IpProtocolTest, NamesReadBack) {
    for (IpProtocol protocol : {IpProtocol::kTcp, IpProtocol::kUdp})
        EXPECT_EQ(ParseIpProtocol(IpProtocolName(protocol)), protocol);
    EXPECT_STREQ(AddressFamilyName(AddressFamily::kIpv4), "IPv4");
    EXPECT_STREQ(AddressFamilyName(AddressFamily::kIpv6), "IPv6");
}

}  // namespace
