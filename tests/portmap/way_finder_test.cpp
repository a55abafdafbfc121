// The way finder: which way each setting takes with a UPnP router, a
// PCP/NAT-PMP gateway, both or neither answering, and that at the event pace
// an answered gateway ends a search that no router has answered.
#include "portmap/way_finder.h"

#include <gtest/gtest.h>

#include <string>

#include "pcp/gateway_probe.h"
#include "portmap/gateway_mapping.h"
#include "tests/support/fake_igd.h"
#include "tests/support/fake_pcp_gateway.h"
#include "tests/support/fake_ssdp_network.h"
#include "upnp/igd_session.h"

namespace portmap {
namespace {

constexpr char kIp[] = "urn:schemas-upnp-org:service:WANIPConnection:1";

struct WayCase {
    const char* name;
    WayChoice choice;
    bool router;   // a UPnP router answers the search
    bool gateway;  // the gateway answers the probe
    Way way;
};

class WayFinderTest : public ::testing::TestWithParam<WayCase> {
  protected:
    void SetUp() override {
        ResetIgdSessionForTests();
        SetSessionSsdpTargetForTests(network_.Target());
        pcp::SetGatewayForTests("127.0.0.1", gateway_.port());
    }
    void TearDown() override { ResetIgdSessionForTests(); }
    void RouterAnswers() {
        router_.AnswerActions(IgdScenario::kNormal, "GetExternalIPAddress",
                              {{"NewExternalIPAddress", "198.51.100.7"}});
        network_.Answer(kIp, SsdpAnswer(kIp, router_.Location(), "dev-0"));
    }
    void GatewaySilent() {
        PcpGatewayScript script;
        script.silent = true;
        gateway_.SetScript(script);
    }

    FakeSsdpNetwork network_;
    FakeIgd router_;
    FakePcpGateway gateway_;
};

TEST_P(WayFinderTest, TakesTheWayTheSettingAndTheAnswersAllow) {
    const WayCase& c = GetParam();
    if (c.router) RouterAnswers();
    if (!c.gateway) GatewaySilent();
    for (RouterPace pace : {RouterPace::kEvents, RouterPace::kPaused}) {
        ResetIgdSessionForTests();
        SetSessionSsdpTargetForTests(network_.Target());
        WayFound found = FindWay(c.choice, pace);
        EXPECT_EQ(found.way, c.way) << found.text;
        EXPECT_EQ(found.text.empty(), c.way != Way::kNone) << found.text;
    }
}

// Chosen alone, the gateway is taken untried: its answers to the mapping
// requests say whether it is there.
INSTANTIATE_TEST_SUITE_P(
    Ways, WayFinderTest,
    ::testing::Values(WayCase{"AutoRouter", WayChoice::kAutomatic, true, true, Way::kUpnpIgd},
                      WayCase{"AutoGateway", WayChoice::kAutomatic, false, true, Way::kGateway},
                      WayCase{"AutoNeither", WayChoice::kAutomatic, false, false, Way::kNone},
                      WayCase{"UpnpNoRouter", WayChoice::kUpnpOnly, false, true, Way::kNone},
                      WayCase{"UpnpRouter", WayChoice::kUpnpOnly, true, true, Way::kUpnpIgd},
                      WayCase{"PcpRouterToo", WayChoice::kPcpOnly, true, false, Way::kGateway}),
    [](const ::testing::TestParamInfo<WayCase>& info) { return std::string(info.param.name); });

TEST_F(WayFinderTest, NeitherAnsweringNamesTheSearchAndTheSilentGateway) {
    GatewaySilent();
    WayFound found = FindWay(WayChoice::kAutomatic, RouterPace::kEvents);
    ASSERT_EQ(found.way, Way::kNone);
    EXPECT_EQ(found.text.rfind(glb_IgdMessage + " / 127.0.0.1", 0), 0u) << found.text;
    EXPECT_NE(found.text.find("PCP/NAT-PMP"), std::string::npos) << found.text;
}

TEST_F(WayFinderTest, NoGatewayAtAllIsSaidSo) {
    pcp::SetGatewayForTests("", 0);
    WayFound found = FindWay(WayChoice::kAutomatic, RouterPace::kEvents);
    ASSERT_EQ(found.way, Way::kNone);
    EXPECT_NE(found.text.find("PCP/NAT-PMP"), std::string::npos) << found.text;
}

// A router that answers the search and never its actions is no missing
// router: the session says it answered and names it, so the message can.
TEST_F(WayFinderTest, ARouterThatAnsweredAndThenFailedIsNamed) {
    router_.AnswerActions(IgdScenario::kSilent, "GetExternalIPAddress", {});
    network_.Answer(kIp, SsdpAnswer(kIp, router_.Location(), "dev-0"));
    GatewaySilent();
    WayFound found = FindWay(WayChoice::kAutomatic, RouterPace::kEvents);
    EXPECT_EQ(found.way, Way::kNone) << found.text;
    EXPECT_TRUE(SessionDeviceAnswered());
    EXPECT_NE(SessionDeviceName().find("127.0.0.1"), std::string::npos) << SessionDeviceName();
}

// A search that the give-up ends before any answer sends its first pair of
// searches only; a whole search at the event pace repeats them.
TEST_F(WayFinderTest, AGivenUpSearchEndsBeforeItsRepeat) {
    UPnpInit(RouterPace::kEvents, [] { return true; });
    EXPECT_EQ(glb_IgdState, -1);
    EXPECT_EQ(network_.SearchesAfterWaiting(2, 5000), 2);
}

// A router that answered keeps the search going: the give-up is asked only
// while no device has answered.
TEST_F(WayFinderTest, AnAnsweredSearchIsNeverGivenUp) {
    RouterAnswers();
    int asked = 0;
    UPnpInit(RouterPace::kEvents, [&asked] {
        ++asked;
        return false;
    });
    EXPECT_EQ(glb_IgdState, 1) << glb_IgdMessage;
}

struct ProbeCase {
    const char* name;
    PcpGatewayScript script;
    bool answered;
    bool pcp;
};

class GatewayProbeTest : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(GatewayProbeTest, AnswersTellTheGatewayApart) {
    FakePcpGateway gateway;
    gateway.SetScript(GetParam().script);
    std::atomic<bool> stop{false};
    pcp::ProbeAnswer answer = pcp::ProbeGateway("127.0.0.1", gateway.port(), stop);
    EXPECT_EQ(answer.answered, GetParam().answered);
    EXPECT_EQ(answer.pcp, GetParam().pcp);
}

PcpGatewayScript Script(bool silent, bool strangerFirst) {
    PcpGatewayScript script;
    script.silent = silent;
    script.strangerFirst = strangerFirst;
    return script;
}

INSTANTIATE_TEST_SUITE_P(
    Gateways, GatewayProbeTest,
    ::testing::Values(ProbeCase{"NatPmp", Script(false, false), true, false},
                      ProbeCase{"StrangerFirstIsPassedOver", Script(false, true), true, false},
                      ProbeCase{"Silent", Script(true, false), false, false}),
    [](const ::testing::TestParamInfo<ProbeCase>& info) { return std::string(info.param.name); });

TEST(GatewayProbe, AStopEndsTheWaitAndNoGatewayIsNoAnswer) {
    std::atomic<bool> stop{true};
    FakePcpGateway gateway;
    gateway.SetScript(Script(true, false));
    EXPECT_FALSE(pcp::ProbeGateway("127.0.0.1", gateway.port(), stop).answered);
    std::atomic<bool> go{false};
    EXPECT_FALSE(pcp::ProbeGateway("", 5351, go).answered);
}

}  // namespace
}  // namespace portmap
