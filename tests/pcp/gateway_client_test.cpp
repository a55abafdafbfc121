/*
 * Exercises GatewayClient against a FakePcpGateway on loopback. Each test scripts the fake through
 * PcpGatewayScript, calls Map or ExternalAddress, then checks both the Reply and the raw requests
 * the fake recorded. The number of requests and each packet's first byte show which protocol was
 * tried and how often. Together the tests pin the fallback from PCP to NAT-PMP, three tries per
 * protocol, the refusal of mismatched addresses before anything is sent, and the dropping of
 * answers from the wrong port or address. A parameterized suite runs the PCP path once per address
 * family.
 */
#include "pcp/gateway_client.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fake_pcp_gateway.h"

namespace pcp {
namespace {

// Asks for the same external port as the internal one; a lifetime of 0 is used below as a delete,
// and each call draws a fresh nonce from NewNonce.
MapRequest Tcp(int port, uint32_t lifetime) {
    MapRequest request;
    request.protocol = Protocol::kTcp;
    request.internalPort = port;
    request.externalPort = port;
    request.lifetime = lifetime;
    request.nonce = NewNonce();
    return request;
}

// The first byte is read as unsigned so it compares as 0..255; an empty packet gives -1, which
// matches no version. The tests expect 2 on PCP requests and 0 on NAT-PMP ones.
int Version(const std::string& packet) {
    return packet.empty() ? -1 : static_cast<unsigned char>(packet[0]);
}

TEST(GatewayClient, FallsBackToANatPmpOnlyGatewayAndDeletes) {
    FakePcpGateway gateway;
    GatewayClient client("127.0.0.1", "127.0.0.1", gateway.port());
    Reply made = client.Map(Tcp(8000, 7200), Protocols::kBoth);
    ASSERT_EQ(made.outcome, Outcome::kDone) << made.text;
    EXPECT_EQ(made.via, Via::kNatPmp);
    EXPECT_EQ(made.answer.externalPort, 8000);
    EXPECT_EQ(made.answer.lifetime, 7200u);
    std::vector<std::string> requests = gateway.Requests();
    ASSERT_EQ(requests.size(), 2u) << "one PCP request, answered at once, then NAT-PMP";
    EXPECT_EQ(Version(requests[0]), 2);
    EXPECT_EQ(Version(requests[1]), 0);
    EXPECT_EQ(gateway.Mappings().count("T8000"), 1u);

    // The delete reuses port 8000 with lifetime 0 and NAT-PMP only, so exactly one more request
    // goes out, three in all.
    Reply deleted = client.Map(Tcp(8000, 0), Protocols::kNatPmpOnly);
    ASSERT_EQ(deleted.outcome, Outcome::kDone) << deleted.text;
    EXPECT_TRUE(gateway.Mappings().empty());
    EXPECT_EQ(gateway.Requests().size(), 3u);
}

// What differs between the families: the gateway's and the local address,
// the external address the gateway grants (over IPv6 the client's own), and
// the client address the request carries (IPv4 mapped into IPv6).
struct Family {
    const char* name;
    bool ipv6;
    const char* address;
    const char* externalAddress;
    // Compared with the 16 bytes at offset 8 of the PCP request the fake received.
    std::string carried;
};

const Family kFamilies[] = {
    {"Ipv4", false, "127.0.0.1", "203.0.113.5",
     std::string(10, '\0') + "\xff\xff\x7f" + std::string(2, '\0') + "\x01"},
    {"Ipv6", true, "::1", "::1", std::string(15, '\0') + '\1'},
};

// Each test reads its Family through GetParam; the instantiation below supplies one case per entry
// of kFamilies.
class GatewayClientFamilyTest : public ::testing::TestWithParam<Family> {};

// A gateway that speaks PCP is asked once, through PCP, with the client's
// address; a stranger's copy of the answer that comes first is dropped.
TEST_P(GatewayClientFamilyTest, MapsThroughPcpWhenTheGatewaySpeaksIt) {
    FakePcpGateway gateway(GetParam().ipv6);
    PcpGatewayScript script;
    script.speaksPcp = true;
    script.strangerFirst = true;
    gateway.SetScript(script);
    // Gateway and local address are the same loopback address, so the family check passes for
    // either family.
    GatewayClient client(GetParam().address, GetParam().address, gateway.port());
    Reply made = client.Map(Tcp(8000, 7200), Protocols::kBoth);
    ASSERT_EQ(made.outcome, Outcome::kDone) << made.text;
    EXPECT_EQ(made.via, Via::kPcp);
    EXPECT_EQ(made.answer.externalAddress, GetParam().externalAddress);
    EXPECT_EQ(gateway.Mappings().count("T8000"), 1u);
    std::vector<std::string> requests = gateway.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // Bytes 8 through 23 of the PCP request carry the client address, in the form this family
    // expects.
    EXPECT_EQ(requests[0].substr(8, 16), GetParam().carried);
}

INSTANTIATE_TEST_SUITE_P(Families, GatewayClientFamilyTest, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<Family>& info) {
                             // Each case is suffixed with the family's name, Ipv4 or Ipv6, instead
                             // of an index.
                             return std::string(info.param.name);
                         });

TEST(GatewayClient, AnswersFromAnotherPortAreDropped) {
    FakePcpGateway gateway;
    PcpGatewayScript script;
    script.speaksPcp = true;
    script.strangerFirst = true;
    script.result = kPcpNotAuthorized;
    gateway.SetScript(script);
    GatewayClient client("127.0.0.1", "127.0.0.1", gateway.port());
    // The stranger's copy comes first; only the gateway's own counts, and it is read.
    Reply reply = client.Map(Tcp(8000, 7200), Protocols::kBoth);
    // A PCP refusal comes back as kRefused with the gateway's result code, and its text names the
    // code; a single request under kBoth shows that a refusal does not fall back to NAT-PMP.
    EXPECT_EQ(reply.outcome, Outcome::kRefused);
    EXPECT_EQ(reply.answer.result, kPcpNotAuthorized);
    EXPECT_NE(reply.text.find("NOT_AUTHORIZED"), std::string::npos) << reply.text;
    EXPECT_EQ(gateway.Requests().size(), 1u);
}

// An answer from another address than the gateway's, even at its port, is
// dropped: the gateway is asked, and nothing it sends counts.
TEST(GatewayClient, AnswersFromAnotherAddressAreDropped) {
    FakePcpGateway gateway;
    // The scenario needs the fake to send from a second address; without that it cannot be built,
    // so the test stops here.
    ASSERT_TRUE(gateway.CanAnswerFromElsewhere());
    PcpGatewayScript script;
    script.speaksPcp = true;
    script.fromElsewhere = true;
    gateway.SetScript(script);
    GatewayClient client("127.0.0.1", "127.0.0.1", gateway.port());
    // kPcpOnly limits the tries to PCP, so every dropped answer leaves the client with kNoAnswer
    // after its three requests.
    EXPECT_EQ(client.Map(Tcp(8000, 7200), Protocols::kPcpOnly).outcome, Outcome::kNoAnswer);
    EXPECT_EQ(gateway.Requests().size(), 3u) << "asked three times, every answer dropped";
}

TEST(GatewayClient, ASilentGatewayGetsThreeTriesPerProtocol) {
    FakePcpGateway gateway;
    PcpGatewayScript script;
    script.silent = true;
    gateway.SetScript(script);
    GatewayClient client("127.0.0.1", "127.0.0.1", gateway.port());
    // With kBoth and no answer at all, the reply reports NAT-PMP, the last protocol tried, and its
    // text names the gateway address.
    Reply reply = client.Map(Tcp(8000, 7200), Protocols::kBoth);
    EXPECT_EQ(reply.outcome, Outcome::kNoAnswer);
    EXPECT_EQ(reply.via, Via::kNatPmp);
    EXPECT_NE(reply.text.find("127.0.0.1"), std::string::npos) << reply.text;
    std::vector<std::string> requests = gateway.Requests();
    ASSERT_EQ(requests.size(), 6u);
    // PCP's three tries all come before any NAT-PMP try.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Version(requests[i]), 2);
    for (int i = 3; i < 6; ++i) EXPECT_EQ(Version(requests[i]), 0);
}

TEST(GatewayClient, ALocalAddressThatIsNotOursSendsNothing) {
    FakePcpGateway gateway;
    // The local address belongs to no interface here, so Map returns kBadInput before sending and
    // names the address.
    GatewayClient client("127.0.0.1", "192.0.2.77", gateway.port());
    Reply reply = client.Map(Tcp(8000, 7200), Protocols::kBoth);
    EXPECT_EQ(reply.outcome, Outcome::kBadInput);
    EXPECT_NE(reply.text.find("192.0.2.77"), std::string::npos);
    EXPECT_TRUE(gateway.Requests().empty());
}

TEST(GatewayClient, ExternalAddressAndARestartSeenInTheEpoch) {
    FakePcpGateway gateway;
    GatewayClient client("127.0.0.1", "127.0.0.1", gateway.port());
    Reply address = client.ExternalAddress();
    ASSERT_EQ(address.outcome, Outcome::kDone) << address.text;
    EXPECT_EQ(address.answer.externalAddress, "203.0.113.5");
    // After the first answer alone, no restart is reported.
    EXPECT_FALSE(client.TakeGatewayRestart());
    PcpGatewayScript script;
    // Scripting epoch 3 makes the next answer's epoch read as a gateway restart.
    script.epoch = 3;
    gateway.SetScript(script);
    ASSERT_EQ(client.Map(Tcp(8000, 7200), Protocols::kNatPmpOnly).outcome, Outcome::kDone);
    // TakeGatewayRestart reports a restart once and then clears it, as the next call shows.
    EXPECT_TRUE(client.TakeGatewayRestart());
    EXPECT_FALSE(client.TakeGatewayRestart()) << "told once";
}

// NAT-PMP has no IPv6: a gateway that speaks it only cannot map IPv6 at
// all, for a map or a delete, and no NAT-PMP request goes out.
TEST(GatewayClient, Ipv6IsNotOfferedByANatPmpOnlyGateway) {
    // The fake runs over IPv6 with its default script, which answers PCP as a NAT-PMP-only gateway
    // does.
    FakePcpGateway gateway(true);
    GatewayClient client("::1", "::1", gateway.port());
    Reply refused = client.Map(Tcp(8001, 7200), Protocols::kBoth);
    EXPECT_EQ(refused.outcome, Outcome::kNotOffered) << refused.text;
    EXPECT_NE(refused.text.find("NAT-PMP"), std::string::npos) << refused.text;
    // The NAT-PMP-only delete is refused without a request, so the only packet recorded is the
    // map's one PCP try.
    EXPECT_EQ(client.Map(Tcp(8001, 0), Protocols::kNatPmpOnly).outcome, Outcome::kNotOffered);
    std::vector<std::string> requests = gateway.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(Version(requests[0]), 2);
}

TEST(GatewayClient, AnIpv4GatewayIsNotAskedFromAnIpv6Address) {
    FakePcpGateway gateway;
    // An IPv4 gateway with an IPv6 local address is refused before sending, and the text names
    // both as a pair.
    GatewayClient client("127.0.0.1", "::1", gateway.port());
    Reply reply = client.Map(Tcp(8000, 7200), Protocols::kPcpOnly);
    EXPECT_EQ(reply.outcome, Outcome::kBadInput) << reply.text;
    EXPECT_NE(reply.text.find("(127.0.0.1,::1)"), std::string::npos) << reply.text;
    EXPECT_TRUE(gateway.Requests().empty());
}

}  // namespace
}  // namespace pcp
