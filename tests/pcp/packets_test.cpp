/*
 * Checks the PCP and NAT-PMP encoders and decoders byte by byte against packets written out in
 * full. Helpers build the bytes. Bytes turns a list of ints into raw bytes, and MappedIpv4 gives
 * the 16-byte IPv4-mapped form. PcpAnswer and NatPmpAnswer build a gateway's answer to TcpMap8000,
 * which the tests then cut short, lengthen or alter one byte of. Each decoder returns a Decoded
 * value saying whether the answer counts or why it was dropped: size, version, opcode, nonce or
 * mapping. Result-code names and explanations and the epoch rule that detects a gateway restart
 * are checked as well.
 */
#include "pcp/packets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pcp/result_text.h"

namespace pcp {
namespace {

// Each int is narrowed to a char, so the callers keep their values to 0..255.
std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int value : values) out.push_back(static_cast<char>(value));
    return out;
}

std::string Zeros(size_t count) {
    return std::string(count, '\0');
}

// A fixed nonce of 1 to 12 lets the expected bytes be written out in full.
Nonce TestNonce() {
    return {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
}

MapRequest TcpMap8000(uint32_t lifetime) {
    MapRequest request;
    request.protocol = Protocol::kTcp;
    request.internalPort = 8000;
    request.externalPort = 8000;
    request.lifetime = lifetime;
    request.clientAddress = "192.168.1.10";
    request.nonce = TestNonce();
    return request;
}

// Ten zero bytes and two 0xFF bytes come before the four octets, 16 bytes in all.
std::string MappedIpv4(int a, int b, int c, int d) {
    return Zeros(10) + Bytes({0xFF, 0xFF, a, b, c, d});
}

std::string NonceBytes() {
    return Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
}

// A gateway's PCP answer to TcpMap8000: result, lifetime 7200, epoch 1000,
// external port 8000 at 203.0.113.5.
std::string PcpAnswer(int result, int protocol = 6, int internalPort = 8000,
                      std::string nonce = NonceBytes()) {
    // Twelve header bytes and twelve zeros come first, then the nonce at offsets 24 to 35. Next
    // come the protocol, three zeros, the internal port, the external port and the 16-byte
    // external address, 60 bytes in all. The port is split high byte first: 8000 gives 0x1F and
    // 0x40.
    return Bytes({2, 0x81, 0, result, 0, 0, 0x1C, 0x20, 0, 0, 0x03, 0xE8}) + Zeros(12) + nonce +
           Bytes({protocol, 0, 0, 0, internalPort >> 8, internalPort & 0xFF, 0x1F, 0x40}) +
           MappedIpv4(203, 0, 113, 5);
}

// A NAT-PMP answer to a TCP mapping of internal port 8000.
std::string NatPmpAnswer(int result, int opcode = 0x82, int internalPort = 8000) {
    // Sixteen bytes in all. The external port field holds 8001, one above the internal port, so
    // the tests can tell which field the decoder read.
    return Bytes({0, opcode, 0, result, 0, 0, 0x03, 0xE8, internalPort >> 8, internalPort & 0xFF,
                  0x1F, 0x41, 0, 0, 0x1C, 0x20});
}

TEST(PcpPackets, RequestsHaveTheirGoldenBytes) {
    // An 8-byte header with the lifetime at offset 4, the IPv4-mapped client address, the nonce,
    // the protocol, three zeros, the internal and the suggested external port, and an all-zero
    // suggested address.
    std::string pcpMap = Bytes({2, 1, 0, 0, 0, 0, 0x1C, 0x20}) + MappedIpv4(192, 168, 1, 10) +
                         NonceBytes() + Bytes({6, 0, 0, 0, 0x1F, 0x40, 0x1F, 0x40}) +
                         MappedIpv4(0, 0, 0, 0);
    EXPECT_EQ(EncodePcpMap(TcpMap8000(7200)), pcpMap);
    std::string pcpDelete = pcpMap;
    // A delete differs from a map only in its lifetime bytes 4 to 7, which are zero.
    pcpDelete.replace(4, 4, Zeros(4));
    EXPECT_EQ(EncodePcpMap(TcpMap8000(0)), pcpDelete);

    // The second byte is the opcode: 2 for TCP here and 1 for UDP below. A NAT-PMP delete zeroes
    // both the suggested external port and the lifetime.
    EXPECT_EQ(EncodeNatPmpMap(TcpMap8000(7200)),
              Bytes({0, 2, 0, 0, 0x1F, 0x40, 0x1F, 0x40, 0, 0, 0x1C, 0x20}));
    MapRequest udpDelete = TcpMap8000(0);
    udpDelete.protocol = Protocol::kUdp;
    EXPECT_EQ(EncodeNatPmpMap(udpDelete), Bytes({0, 1, 0, 0, 0x1F, 0x40, 0, 0, 0, 0, 0, 0}));
    // A NAT-PMP address request is two zero bytes.
    EXPECT_EQ(EncodeNatPmpAddressRequest(), Zeros(2));
}

// The computer's global IPv6 address is carried as it is, never
// IPv4-mapped, and the suggested external address is all zeros.
TEST(PcpPackets, Ipv6MapRequestHasItsGoldenBytes) {
    MapRequest request = TcpMap8000(7200);
    request.clientAddress = "2001:db8:77::2";
    // 2001:db8:77::2 is written out as six leading bytes, nine zeros and a final 2.
    std::string client = Bytes({0x20, 0x01, 0x0d, 0xb8, 0, 0x77}) + Zeros(9) + Bytes({2});
    std::string map = Bytes({2, 1, 0, 0, 0, 0, 0x1C, 0x20}) + client + NonceBytes() +
                      Bytes({6, 0, 0, 0, 0x1F, 0x40, 0x1F, 0x40}) + Zeros(16);
    EXPECT_EQ(EncodePcpMap(request), map);
    request.lifetime = 0;
    map.replace(4, 4, Zeros(4));
    EXPECT_EQ(EncodePcpMap(request), map);
    EXPECT_TRUE(IsIpv6Address("2001:db8:77::2"));
    EXPECT_FALSE(IsIpv6Address("10.77.0.2"));
}

TEST(PcpPackets, Ipv6AnswerGivesTheExternalAddressOfItsFamilyOnly) {
    MapRequest request = TcpMap8000(7200);
    request.clientAddress = "2001:db8:77::2";
    // The first 44 bytes are everything before the external address, so each row appends its own
    // 16-byte address.
    std::string head = PcpAnswer(0).substr(0, 44);
    std::string v6 = Bytes({0x20, 0x01, 0x0d, 0xb8, 0, 0x77}) + Zeros(9) + Bytes({2});
    struct Row {
        const char* what;
        std::string address;
        const char* expected;
    };
    // For an IPv6 request, only an IPv6 external address is kept. A mapped or an all-zero address
    // leaves the field empty, yet the answer is still accepted and the port still read.
    const std::vector<Row> rows = {
        {"IPv6", v6, "2001:db8:77::2"},
        {"IPv4-mapped", MappedIpv4(203, 0, 113, 5), ""},
        {"unspecified", Zeros(16), ""},
    };
    for (const Row& row : rows) {
        Answer answer;
        ASSERT_EQ(DecodePcpMapAnswer(head + row.address, request, &answer), Decoded::kAnswer)
            << row.what;
        EXPECT_EQ(answer.externalAddress, row.expected) << row.what;
        EXPECT_EQ(answer.externalPort, 8000) << row.what;
    }
    // An IPv4 request takes no IPv6 external address either.
    Answer answer;
    ASSERT_EQ(DecodePcpMapAnswer(head + v6, TcpMap8000(7200), &answer), Decoded::kAnswer);
    EXPECT_EQ(answer.externalAddress, "");
    // The strict checks hold for IPv6 as for IPv4.
    EXPECT_EQ(DecodePcpMapAnswer(PcpAnswer(0, 6, 8000, Zeros(12)), request, &answer),
              Decoded::kWrongNonce);
    // Cut to 56 bytes, four short of a whole answer.
    EXPECT_EQ(DecodePcpMapAnswer(PcpAnswer(0).substr(0, 56), request, &answer),
              Decoded::kWrongSize);
}

TEST(PcpPackets, PcpMapNeedsAnIpv4OrIpv6ClientAddress) {
    // Besides malformed octets and groups, the cases reject trailing spaces, leading zeros, a zone
    // suffix and a port suffix; EncodePcpMap returns an empty string for each.
    for (const char* bad :
         {"", "192.168.1", "192.168.1.256", "192.168.1.10 ", "1.2.3.4.5", "0192.168.1.1", "a.b.c.d",
          ":::1", "2001:db8::g", "fe80::1%lo", "1.2.3.4:80"}) {
        MapRequest request = TcpMap8000(60);
        request.clientAddress = bad;
        EXPECT_EQ(EncodePcpMap(request), "") << "address " << bad;
    }
}

TEST(PcpPackets, PcpAnswerGivesTheGrantedMapping) {
    Answer answer;
    ASSERT_EQ(DecodePcpMapAnswer(PcpAnswer(0), TcpMap8000(7200), &answer), Decoded::kAnswer);
    EXPECT_EQ(answer.result, 0);
    EXPECT_EQ(answer.lifetime, 7200u);
    EXPECT_EQ(answer.epoch, 1000u);
    EXPECT_EQ(answer.externalPort, 8000);
    EXPECT_EQ(answer.externalAddress, "203.0.113.5");
}

struct BadAnswer {
    const char* what;
    std::string packet;
    Decoded expected;
};

TEST(PcpPackets, PcpAnswersThatDoNotFitAreDropped) {
    std::string good = PcpAnswer(0);
    std::string wrongVersion = good;
    wrongVersion[0] = 3;
    std::string request = good;
    // Byte 1 is the opcode, and 0x01 is what the request itself carries, as in the encoded map
    // above.
    request[1] = 0x01;
    std::string otherOpcode = good;
    otherOpcode[1] = static_cast<char>(0x82);
    // Padding past kMaxPcpMessage lets the case below be a multiple of four yet over the limit, so
    // only the size cap can reject it.
    std::string longer = good + Zeros(kMaxPcpMessage);
    std::vector<BadAnswer> cases = {
        {"empty", "", Decoded::kWrongSize},
        {"truncated header", good.substr(0, 20), Decoded::kWrongSize},
        {"truncated payload", good.substr(0, 56), Decoded::kWrongSize},
        {"not a multiple of four", good + "x", Decoded::kWrongSize},
        {"over 1100 bytes", longer.substr(0, kMaxPcpMessage + 4), Decoded::kWrongSize},
        {"version 3", wrongVersion, Decoded::kWrongVersion},
        {"the request itself", request, Decoded::kWrongOpcode},
        {"PEER answer", otherOpcode, Decoded::kWrongOpcode},
        {"another nonce", PcpAnswer(0, 6, 8000, Zeros(12)), Decoded::kWrongNonce},
        {"UDP mapping", PcpAnswer(0, 17), Decoded::kWrongMapping},
        {"another internal port", PcpAnswer(0, 6, 8001), Decoded::kWrongMapping},
    };
    for (const BadAnswer& bad : cases) {
        Answer answer;
        EXPECT_EQ(DecodePcpMapAnswer(bad.packet, TcpMap8000(7200), &answer), bad.expected)
            << bad.what;
    }
}

TEST(PcpPackets, AnswersFromAnOlderProtocolAskForTheFallback) {
    Answer answer;
    // A NAT-PMP gateway answers any version but 0 with its "unsupported version".
    EXPECT_EQ(DecodePcpMapAnswer(Bytes({0, 0x81, 0, 1, 0, 0, 0, 9}), TcpMap8000(60), &answer),
              Decoded::kOtherVersion);
    // A short PCP UNSUPP_VERSION answer naming version 1.
    std::string unsupported = Bytes({1, 0x81, 0, 1}) + Zeros(20);
    EXPECT_EQ(DecodePcpMapAnswer(unsupported, TcpMap8000(60), &answer), Decoded::kOtherVersion);
    // A NAT-PMP answer with another result is no reason to fall back.
    EXPECT_EQ(DecodePcpMapAnswer(Bytes({0, 0x81, 0, 2, 0, 0, 0, 9}), TcpMap8000(60), &answer),
              Decoded::kWrongVersion);
}

TEST(PcpPackets, EveryPcpResultCodeIsReportedAndExplained) {
    // Each code from 2 to 13 decodes as an answer that keeps the code and grants no port. Its
    // explanation contains the code followed by its name. Code 99 has no name and gets a generic
    // line.
    for (int code = 2; code <= 13; ++code) {
        Answer answer;
        ASSERT_EQ(DecodePcpMapAnswer(PcpAnswer(code), TcpMap8000(60), &answer), Decoded::kAnswer)
            << code;
        EXPECT_EQ(answer.result, code);
        EXPECT_EQ(answer.externalPort, 0) << "a refusal grants no port";
        EXPECT_STRNE(PcpResultName(code), "") << code;
        std::string line = PcpResultExplanation(code);
        EXPECT_NE(line.find("PCPエラー" + std::to_string(code) + " " + PcpResultName(code) + ": "),
                  std::string::npos)
            << line;
    }
    EXPECT_EQ(std::string(PcpResultName(12)), "ADDRESS_MISMATCH");
    EXPECT_EQ(std::string(PcpResultName(8)), "NO_RESOURCES");
    EXPECT_EQ(PcpResultExplanation(99), " PCPエラー99: ルーターが不明なエラーを返しました。");
}

TEST(PcpPackets, NatPmpMapAnswerIsReadStrictly) {
    Answer answer;
    ASSERT_EQ(DecodeNatPmpMapAnswer(NatPmpAnswer(0), TcpMap8000(7200), &answer), Decoded::kAnswer);
    // The port comes from the answer's external field, 8001, not from the request's 8000.
    EXPECT_EQ(answer.externalPort, 8001);
    EXPECT_EQ(answer.lifetime, 7200u);
    EXPECT_EQ(answer.epoch, 1000u);

    std::string wrongVersion = NatPmpAnswer(0);
    wrongVersion[0] = 2;
    std::vector<BadAnswer> cases = {
        {"truncated", NatPmpAnswer(0).substr(0, 12), Decoded::kWrongSize},
        {"too long", NatPmpAnswer(0) + Zeros(4), Decoded::kWrongSize},
        {"short header", Bytes({0, 0x82, 0}), Decoded::kWrongSize},
        {"version 2", wrongVersion, Decoded::kWrongVersion},
        {"UDP answer", NatPmpAnswer(0, 0x81), Decoded::kWrongOpcode},
        {"the request itself", NatPmpAnswer(0, 0x02), Decoded::kWrongOpcode},
        {"another internal port", NatPmpAnswer(0, 0x82, 8002), Decoded::kWrongMapping},
    };
    for (const BadAnswer& bad : cases) {
        EXPECT_EQ(DecodeNatPmpMapAnswer(bad.packet, TcpMap8000(7200), &answer), bad.expected)
            << bad.what;
    }
}

TEST(PcpPackets, EveryNatPmpResultCodeIsReportedAndExplained) {
    for (int code = 1; code <= 5; ++code) {
        Answer answer;
        // Whole answers and header-only error answers alike.
        for (const std::string& packet : {NatPmpAnswer(code), NatPmpAnswer(code).substr(0, 8)}) {
            ASSERT_EQ(DecodeNatPmpMapAnswer(packet, TcpMap8000(60), &answer), Decoded::kAnswer)
                << code;
            EXPECT_EQ(answer.result, code);
            EXPECT_EQ(answer.externalPort, 0) << "a refusal grants no port";
            EXPECT_EQ(answer.lifetime, 0u);
        }
        EXPECT_STRNE(NatPmpResultName(code), "");
        EXPECT_NE(NatPmpResultExplanation(code).find("NAT-PMPエラー" + std::to_string(code)),
                  std::string::npos);
    }
    Answer answer;
    EXPECT_EQ(DecodeNatPmpMapAnswer(NatPmpAnswer(0).substr(0, 8), TcpMap8000(60), &answer),
              Decoded::kWrongSize)
        << "a success must carry the mapping";
}

TEST(PcpPackets, NatPmpAddressAnswer) {
    Answer answer;
    // Version 0, opcode 0x80, result 0, epoch 5, then the four octets of the address: 12 bytes.
    std::string packet = Bytes({0, 0x80, 0, 0, 0, 0, 0, 5, 198, 51, 100, 7});
    ASSERT_EQ(DecodeNatPmpAddressAnswer(packet, &answer), Decoded::kAnswer);
    EXPECT_EQ(answer.externalAddress, "198.51.100.7");
    EXPECT_EQ(answer.epoch, 5u);
    EXPECT_EQ(DecodeNatPmpAddressAnswer(packet.substr(0, 11), &answer), Decoded::kWrongSize);
    EXPECT_EQ(DecodeNatPmpAddressAnswer(packet + "x", &answer), Decoded::kWrongSize);
    // 0x81 is a map answer's opcode, so it is not an address answer.
    packet[1] = static_cast<char>(0x81);
    EXPECT_EQ(DecodeNatPmpAddressAnswer(packet, &answer), Decoded::kWrongOpcode);
}

TEST(PcpPackets, EpochThatGoesDownOrLagsMeansTheGatewayRestarted) {
    // Each row compares the gateway's elapsed epoch with the client's elapsed time. Against
    // 1000@50, 1100@150 is 100 against 100 and kept, and 1102 is 102 against 100 and kept. But
    // 1010 is 10 against 100, and 2000 is 1000 against 100, and both count as a restart. A drop
    // from 1000 to 999 with no client time is kept, while 998 after one second is not.
    struct Row {
        uint32_t lastEpoch;
        int64_t lastClient;
        uint32_t epoch;
        int64_t client;
        bool dropped;
    } rows[] = {
        {1000, 50, 1100, 150, false},  // both clocks ran alike
        {1000, 50, 1000, 50, false},   // the same moment
        {1000, 50, 999, 50, false},    // one second of jitter
        {1000, 50, 998, 51, true},     // went down
        {1000, 50, 5, 150, true},      // restarted and counts again from 0
        {1000, 50, 1010, 150, true},   // ran far slower than the client
        {1000, 50, 1102, 150, false},  // a little faster
        {1000, 50, 2000, 150, true},   // jumped far ahead of the client
    };
    for (const Row& row : rows) {
        EXPECT_EQ(EpochDropped(row.lastEpoch, row.lastClient, row.epoch, row.client), row.dropped)
            << row.lastEpoch << "@" << row.lastClient << " -> " << row.epoch << "@" << row.client;
    }
}

}  // namespace
}  // namespace pcp
