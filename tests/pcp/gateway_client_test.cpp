#include "pcp/gateway_client.h"

#include <gtest/gtest.h>

#include "tests/support/fake_pcp_gateway.h"

namespace pcp {
namespace {

MapRequest Tcp(int port, uint32_t lifetime) {
    MapRequest request;
    request.protocol = Protocol::kTcp;
    request.internalPort = port;
    request.externalPort = port;
    request.lifetime = lifetime;
    request.nonce = NewNonce();
    return request;
}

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

    Reply deleted = client.Map(Tcp(8000, 0), Protocols::kNatPmpOnly);
    ASSERT_EQ(deleted.outcome, Outcome::kDone) << deleted.text;
    EXPECT_TRUE(gateway.Mappings().empty());
    EXPECT_EQ(gateway.Requests().size(), 3u);
}

TEST(GatewayClient, UsesPcpWhenTheGatewaySpeaksIt) {
    FakePcpGateway gateway;
    PcpGatewayScript script;
    script.speaksPcp = true;
    gateway.SetScript(script);
    GatewayClient client("127.0.0.1", "127.0.0.1", gateway.port());
    Reply made = client.Map(Tcp(8000, 7200), Protocols::kBoth);
    ASSERT_EQ(made.outcome, Outcome::kDone) << made.text;
    EXPECT_EQ(made.via, Via::kPcp);
    EXPECT_EQ(made.answer.externalAddress, "203.0.113.5");
    EXPECT_EQ(gateway.Requests().size(), 1u);
}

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
    EXPECT_EQ(reply.outcome, Outcome::kRefused);
    EXPECT_EQ(reply.answer.result, kPcpNotAuthorized);
    EXPECT_NE(reply.text.find("NOT_AUTHORIZED"), std::string::npos) << reply.text;
    EXPECT_EQ(gateway.Requests().size(), 1u);

    // A gateway address that is not the sender: every answer is dropped.
    FakePcpGateway other;
    other.SetScript(script);
    GatewayClient wrongAddress("127.0.0.2", "127.0.0.1", other.port());
    EXPECT_EQ(wrongAddress.Map(Tcp(8000, 7200), Protocols::kPcpOnly).outcome, Outcome::kNoAnswer);
}

TEST(GatewayClient, ASilentGatewayGetsThreeTriesPerProtocol) {
    FakePcpGateway gateway;
    PcpGatewayScript script;
    script.silent = true;
    gateway.SetScript(script);
    GatewayClient client("127.0.0.1", "127.0.0.1", gateway.port());
    Reply reply = client.Map(Tcp(8000, 7200), Protocols::kBoth);
    EXPECT_EQ(reply.outcome, Outcome::kNoAnswer);
    EXPECT_EQ(reply.via, Via::kNatPmp);
    EXPECT_NE(reply.text.find("127.0.0.1"), std::string::npos) << reply.text;
    std::vector<std::string> requests = gateway.Requests();
    ASSERT_EQ(requests.size(), 6u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Version(requests[i]), 2);
    for (int i = 3; i < 6; ++i) EXPECT_EQ(Version(requests[i]), 0);
}

TEST(GatewayClient, ALocalAddressThatIsNotOursSendsNothing) {
    FakePcpGateway gateway;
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
    EXPECT_FALSE(client.TakeGatewayRestart());
    PcpGatewayScript script;
    script.epoch = 3;
    gateway.SetScript(script);
    ASSERT_EQ(client.Map(Tcp(8000, 7200), Protocols::kNatPmpOnly).outcome, Outcome::kDone);
    EXPECT_TRUE(client.TakeGatewayRestart());
    EXPECT_FALSE(client.TakeGatewayRestart()) << "told once";
}

// Over IPv6 only PCP is asked: the answer grants the client's own address,
// a stranger's copy of it is dropped, and a gateway that speaks NAT-PMP only
// cannot map IPv6 at all (no NAT-PMP request goes out).
TEST(GatewayClient, Ipv6GoesThroughPcpOnly) {
    FakePcpGateway gateway(true);
    PcpGatewayScript script;
    script.speaksPcp = true;
    script.strangerFirst = true;
    gateway.SetScript(script);
    GatewayClient client("::1", "::1", gateway.port());
    Reply made = client.Map(Tcp(8000, 7200), Protocols::kBoth);
    ASSERT_EQ(made.outcome, Outcome::kDone) << made.text;
    EXPECT_EQ(made.via, Via::kPcp);
    EXPECT_EQ(made.answer.externalAddress, "::1");
    EXPECT_EQ(gateway.Mappings().count("T8000"), 1u);
    std::vector<std::string> requests = gateway.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].substr(8, 16), std::string(15, '\0') + '\1') << "::1 as it is";

    script.speaksPcp = false;
    script.strangerFirst = false;
    gateway.SetScript(script);
    Reply refused = client.Map(Tcp(8001, 7200), Protocols::kBoth);
    EXPECT_EQ(refused.outcome, Outcome::kNotOffered) << refused.text;
    EXPECT_NE(refused.text.find("NAT-PMP"), std::string::npos) << refused.text;
    EXPECT_EQ(client.Map(Tcp(8001, 0), Protocols::kNatPmpOnly).outcome, Outcome::kNotOffered);
    requests = gateway.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(Version(requests[1]), 2);
}

TEST(GatewayClient, AnIpv4GatewayIsNotAskedFromAnIpv6Address) {
    FakePcpGateway gateway;
    GatewayClient client("127.0.0.1", "::1", gateway.port());
    Reply reply = client.Map(Tcp(8000, 7200), Protocols::kPcpOnly);
    EXPECT_EQ(reply.outcome, Outcome::kBadInput) << reply.text;
    EXPECT_NE(reply.text.find("(127.0.0.1,::1)"), std::string::npos) << reply.text;
    EXPECT_TRUE(gateway.Requests().empty());
}

}  // namespace
}  // namespace pcp
