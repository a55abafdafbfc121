// The built program against miniupnpd without UPnP IGD, speaking PCP and
// NAT-PMP, with the client's default route through it: a batch open makes
// the mapping (seen in miniupnpd's nftables chain) and a second run closes
// it from the kept file; with UPnP on, the same run still uses UPnP; and the
// keeping engine, in this process and in the program's /keep run, makes a
// mapping again after the gateway restarted.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "keep/keeping_engine.h"
#include "pcp/gateway_client.h"
#include "portmap/pcp_mapper.h"
#include "tests/foundation/scratch_folder.h"
#include "tests/support/background_run.h"
#include "tests/support/lab_router.h"
#include "tests/support/poll_until.h"
#include "tests/support/routed_lab.h"

namespace {

bool RouterForwards(int port) {
    return lab::RunInRouter("nft list chain inet filter prerouting_miniupnpd | grep -qw 'dport " +
                            std::to_string(port) + "'")
               .status == 0;
}

// Waits at most ms for the router's chain to forward port.
::testing::AssertionResult WaitForForwarding(int port, int ms) {
    return PollUntil("the chain to forward " + std::to_string(port), ms,
                     [&] { return RouterForwards(port); });
}

// The gateway's epoch seconds, from its answer to NAT-PMP's address
// request; 0 when it did not answer.
uint32_t GatewayEpoch() {
    pcp::GatewayClient client(lab::kRouterAddress, lab::kClientAddress);
    pcp::Reply reply = client.ExternalAddress();
    return reply.outcome == pcp::Outcome::kDone ? reply.answer.epoch : 0;
}

// Waits until the gateway has been up a few seconds by its own epoch, so
// that a restart shows as a drop of the epoch.
::testing::AssertionResult WaitForEpochToGrow() {
    return PollUntil("the gateway's epoch to reach 3 s", 30000, [] { return GatewayEpoch() >= 3; });
}

class PcpLabTest : public ::testing::Test {
  protected:
    // The gateway speaks PCP and NAT-PMP, without UPnP, unless a test
    // restarts it otherwise.
    void SetUp() override {
        ASSERT_TRUE(lab::EnterRoutedLab("pcp"));
        ASSERT_NE("", lab::CopyProgram(SLUICE_BINARY, scratch_.Path(), "sluice"));
    }
    void TearDown() override { EXPECT_TRUE(lab::LeaveRoutedLab()); }
    lab::CommandResult Run(const std::string& arguments) {
        return lab::RunInClient("env -u DISPLAY -u WAYLAND_DISPLAY " + program_ + " " + arguments +
                                " </dev/null");
    }
    void UseSetting(const char* protocol) {
        scratch_.Write("sluice.ini", std::string("[設定]\r\nProtocol=") + protocol + "\r\n");
    }

    ScratchFolder scratch_;
    std::string program_ = scratch_.PathOf("sluice");
};

TEST_F(PcpLabTest, OpenThroughPcpAndCloseFromASecondRun) {
    UseSetting("pcp");
    lab::CommandResult open = Run("/open_hide 8000 TCP");
    ASSERT_EQ(1, open.status) << open.output << lab::RouterLog();
    EXPECT_TRUE(RouterForwards(8000)) << lab::RouterLog();
    std::string kept = scratch_.Read("sluice-openings.txt");
    EXPECT_NE(std::string::npos, kept.find("PCP\tIPv4\tTCP\t8000\t10.77.0.2\t8000\t")) << kept;

    lab::CommandResult close = Run("/close_hide 8000 TCP");
    EXPECT_EQ(1, close.status) << close.output << lab::RouterLog();
    EXPECT_FALSE(RouterForwards(8000)) << lab::RouterLog();
    EXPECT_EQ(std::string::npos, scratch_.Read("sluice-openings.txt").find("\t8000\t"));
}

TEST_F(PcpLabTest, AutomaticFallsBackWhenTheRouterHasNoUpnp) {
    lab::CommandResult open = Run("/open_hide 8001 UDP");
    ASSERT_EQ(1, open.status) << open.output << lab::RouterLog();
    EXPECT_TRUE(RouterForwards(8001)) << lab::RouterLog();
    lab::CommandResult closeAll = Run("/closeall_hide");
    EXPECT_EQ(1, closeAll.status) << closeAll.output << lab::RouterLog();
    EXPECT_FALSE(RouterForwards(8001)) << lab::RouterLog();
}

TEST_F(PcpLabTest, WithUpnpOnTheSameRunUsesUpnp) {
    std::string error;
    ASSERT_TRUE(lab::Restart("v1", &error)) << error;
    lab::CommandResult open = Run("/open_hide 8000 TCP");
    ASSERT_EQ(1, open.status) << open.output << lab::RouterLog();
    lab::CommandResult list = lab::RunInClient("upnpc -u http://10.77.0.1:2869/rootDesc.xml -l");
    EXPECT_NE(std::string::npos, list.output.find("'Sluice8000T'")) << list.output;
    EXPECT_FALSE(scratch_.Exists("sluice-openings.txt"));
    EXPECT_EQ(1, Run("/close_hide 8000 TCP").status);
}

}  // namespace

namespace {

// The keeping engine with the PCP Mapper, in this process (which lives in the
// client namespace): a restart of the gateway's daemon empties its mappings
// and starts its epoch again, and the next check makes the mapping again.
TEST_F(PcpLabTest, KeptMappingSurvivesARouterRestart) {
    std::string error;
    ASSERT_TRUE(WaitForEpochToGrow()) << lab::RouterLog();
    portmap::PcpMapper mapper(lab::kRouterAddress);
    int64_t now = 0;
    std::vector<keep::EventKind> events;
    keep::KeepSettings settings;
    settings.checkSeconds = keep::kMinCheckSeconds;
    keep::KeepingEngine engine(
        mapper, [&now] { return now; }, settings,
        [&events](const keep::KeepEvent& event) { events.push_back(event.kind); },
        [] { return 0.0; });
    portmap::MappingRequest request;
    request.protocol = "TCP";
    request.externalPort = 8000;
    request.lanAddress = lab::kClientAddress;
    request.lanPort = 8000;
    portmap::MapResult first;
    portmap::MappingId id = engine.Open(request, false, &first);
    ASSERT_TRUE(engine.Holds(id)) << first.text << lab::RouterLog();
    ASSERT_TRUE(RouterForwards(8000)) << lab::RouterLog();

    ASSERT_TRUE(lab::Restart("pcp", &error)) << error;
    ASSERT_FALSE(RouterForwards(8000)) << "the restart emptied the chain";
    for (int i = 0; i < 2; ++i) {
        now += keep::kMinCheckSeconds * 1000 + 1;
        engine.Tick();
    }
    EXPECT_NE(std::find(events.begin(), events.end(), keep::EventKind::kReAdded), events.end());
    EXPECT_TRUE(RouterForwards(8000)) << lab::RouterLog();
    EXPECT_TRUE(engine.Stop().empty());
    EXPECT_FALSE(RouterForwards(8000)) << lab::RouterLog();
}

}  // namespace

namespace {

constexpr int kCheckSeconds = 10;

// The program's /keep run through PCP without a display, as a systemd unit
// runs it: the gateway's restart (its epoch starts again, as the lab's
// daemon counts it from its own start) is seen within two checks and the
// mapping is made again; SIGTERM deletes it and ends with 1.
TEST_F(PcpLabTest, KeepRunOfTheProgramMakesTheMappingAgainAfterARestart) {
    std::string error;
    scratch_.Write("sluice.ini",
                   "[設定]\r\nProtocol=pcp\r\nKeepCheck=" + std::to_string(kCheckSeconds) + "\r\n");
    ASSERT_TRUE(WaitForEpochToGrow()) << lab::RouterLog();
    BackgroundRun run;
    ASSERT_TRUE(run.Start(scratch_.Path(), "sluice", "/keep 8000 TCP 8000 10.77.0.2 Lab"));
    ASSERT_TRUE(WaitForForwarding(8000, 30000)) << run.Output() << lab::RouterLog();
    // Each line follows the gateway's answer, which may come after its chain
    // already forwards the port.
    EXPECT_TRUE(run.WaitForOutput(u8"ルーターのポートを開放しました(Port=8000/TCP", 30000))
        << run.Output();

    ASSERT_TRUE(lab::Restart("pcp", &error)) << error;
    ASSERT_FALSE(RouterForwards(8000)) << "the restart emptied the chain";
    // Seen at one of the next checks: the bound only keeps a run that never
    // makes it again from hanging, and stays far below the lease.
    EXPECT_TRUE(WaitForForwarding(8000, 6 * kCheckSeconds * 1000))
        << run.Output() << lab::RouterLog();
    EXPECT_TRUE(
        run.WaitForOutput(u8"ルーターから消えたポートを開放し直しました(Port=8000/TCP", 30000))
        << run.Output();

    EXPECT_EQ(1, run.Terminate()) << run.Output();
    EXPECT_FALSE(RouterForwards(8000)) << run.Output() << lab::RouterLog();
    EXPECT_NE(std::string::npos, run.Output().find(u8"ルーターのポートを閉じました(Port=8000/TCP)"))
        << run.Output();
}

}  // namespace
