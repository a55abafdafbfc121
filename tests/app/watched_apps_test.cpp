// The watch of server programs against a fake router on loopback: opening
// and starting at an interactive start, the ticks of timer 3, the retries of
// failed deletions and the shutdown handling.
#include "app/ipv6_setting.h"
#include "app/keeping/watched_apps.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/keeping/event_lines.h"
#include "app/keeping/keeping.h"
#include "portmap/pinhole_openings.h"
#include "app/commands/port_commands.h"
#include "app/commands/router_protocol.h"
#include "app/settings_keys.h"
#include "app/sluice_app.h"
#include "defs/watch_table.h"
#include "foundation/sysinfo.h"
#include "platform/clock.h"
#include "platform/system.h"
#include "platform/termination.h"
#include "portmap/gateway_mapping.h"
#include "tests/app/app_test_base.h"
#include "tests/support/fake_pcp_gateway.h"
#include "tests/support/poll_until.h"
#include "upnp/pinhole.h"

namespace {

// A server program: it notes each start in "started.log" of its working
// folder and runs while the file "running" is there.
const char kServerScript[] =
    "#!/bin/sh\n"
    "echo started >> started.log\n"
    "while [ -e running ]; do sleep 0.1; done\n";  // span: the server runs while the file is there

class WatchTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        saved_ = platform::CurrentFolder();
        scratch_.Write("srv/running", "");
        WriteServer("srv/srv-7c1d.sh");
        ASSERT_EQ(0, chdir(scratch_.PathOf("srv").c_str()));
        AimAtFakeRouter();
        fields_.lanIp = "192.168.0.10";
        fields_.comment = "Sluice";
        // The watch keeps IPv6 by default; these runs never look at the real link.
        glb_Settings.Set(kIpv6SettingKey, "off");
    }
    void TearDown() override {
        SetEventLineStream(nullptr);
        std::filesystem::remove(scratch_.PathOf("srv/running"));
        EXPECT_EQ(0, chdir(saved_.c_str()));
        AppTest::TearDown();
    }
    void WriteServer(const std::string& name) {
        scratch_.Write(name, kServerScript);
        std::filesystem::permissions(scratch_.PathOf(name), std::filesystem::perms::owner_all);
    }
    // Ends the server and waits (up to 30 s) until the window finder no
    // longer sees it.
    void StopServer(const char* title) {
        std::filesystem::remove(scratch_.PathOf("srv/running"));
        ASSERT_TRUE(PollUntil(std::string("the end of ") + title, 30000,
                              [title] { return WindowPresent(title) == 0; }));
    }
    // Waits (up to 30 s) until the server has noted its start.
    std::string StartLog() {
        PollUntil(30000, [this] { return scratch_.Exists("srv/started.log"); });
        return scratch_.Read("srv/started.log");
    }
    // A UPnP error answer for the next action.
    void QueueUpnpError(int code) {
        igd_->Server().Enqueue(
            ShapeAnswer(IgdScenario::kNormal, 500, SoapFaultBody(code, "Error")));
    }

    MainFields fields_;
    std::string saved_;
    std::ostringstream events_;
};

// Two entries of one program (its TCP and UDP port) and one of a program
// that cannot be started, with port 65535: both ports of the first are
// opened and the program started once, in its own folder; 65535 is not
// opened; the failed start is reported. The window hides and timer 3 is armed.
TEST_F(WatchTest, OpensPortsAndStartsEachProgramOnce) {
    AddWatchEntry("srv-7c1d.sh", "25565", "srv-7c1d", "TCP");
    AddWatchEntry("srv-7c1d.sh", "25565", "srv-7c1d", "UDP");
    AddWatchEntry("missing-srv", "65535", "missing-srv-0b2e", "TCP");
    OpenAndLaunchWatched(ui_, fields_);

    EXPECT_EQ((std::vector<std::string>{"25565", "25565"}),
              Sent("AddPortMapping", "NewExternalPort"));
    EXPECT_EQ((std::vector<std::string>{"TCP", "UDP"}), Sent("AddPortMapping", "NewProtocol"));
    EXPECT_EQ((std::vector<std::string>{"192.168.0.10", "192.168.0.10"}),
              Sent("AddPortMapping", "NewInternalClient"));
    EXPECT_EQ("started\n", StartLog());
    ASSERT_EQ(1u, ui_.messages.size());
    EXPECT_EQ("サーバーアプリケーションを起動できませんでした(" +
                  scratch_.PathOf("srv/missing-srv") + ")",
              ui_.messages[0]);
    EXPECT_TRUE(ui_.hidden);
    // The keeping engine's timer, then the watch's.
    ASSERT_EQ(2u, ui_.startedTimers.size());
    EXPECT_EQ(kTimerKeep, ui_.startedTimers[0].first);
    EXPECT_EQ((std::pair<int, int>{kTimerWatch, kWatchFirstTickMs}), ui_.startedTimers[1]);
    EXPECT_EQ("65535", ui_.window.wanPort);
    EXPECT_TRUE(WatchStarted());
}

// At the first tick the program that never started is gone: its port is
// closed at once, the running one keeps the watch going. When the server
// ends, both its ports are closed and the process ends with 0.
TEST_F(WatchTest, ClosesEachPortWhenItsProgramIsGoneThenEnds) {
    AddWatchEntry("srv-7c1d.sh", "25565", "srv-7c1d", "TCP");
    AddWatchEntry("srv-7c1d.sh", "25565", "srv-7c1d", "UDP");
    AddWatchEntry("missing-srv", "27015", "missing-srv-0b2e", "UDP");
    OpenAndLaunchWatched(ui_, fields_);
    ASSERT_EQ("started\n", StartLog());
    ASSERT_TRUE(PollUntil("the server's process", 30000, [] { return WindowPresent("srv-7c1d"); }));

    WatchTick(ui_);
    EXPECT_EQ(std::vector<std::string>{"27015"}, Sent("DeletePortMapping", "NewExternalPort"));
    EXPECT_EQ(kWatchTickMs, ui_.startedTimers.back().second);
    EXPECT_EQ(-1, ui_.ExitCode());

    StopServer("srv-7c1d");
    WatchTick(ui_);
    EXPECT_EQ((std::vector<std::string>{"27015", "25565", "25565"}),
              Sent("DeletePortMapping", "NewExternalPort"));
    EXPECT_EQ((std::vector<std::string>{"UDP", "TCP", "UDP"}),
              Sent("DeletePortMapping", "NewProtocol"));
    EXPECT_EQ(0, ui_.ExitCode());
    EXPECT_TRUE(ui_.messages.size() == 1u);  // only the failed start
}

// "No such mapping" (714) counts as closed; any other failure is tried again
// at later ticks, three times in all, and the port is then named as left
// open and the process ends with 2.
TEST_F(WatchTest, FailedDeletionsAreRetriedThenReported) {
    AddWatchEntry("gone-a", "8000", "gone-a-5e1f", "TCP");
    AddWatchEntry("gone-b", "8001", "gone-b-5e1f", "UDP");
    OpenAndLaunchWatched(ui_, fields_);
    ASSERT_EQ((std::vector<std::string>{"8000", "8001"}),
              Sent("AddPortMapping", "NewExternalPort"));
    ui_.messages.clear();  // the two failed starts
    // 8000: the lookup before the deletion answers 714: nothing to delete.
    QueueUpnpError(714);
    // 8001: three tries of a lookup and a deletion, all refused.
    for (int i = 0; i < 6; ++i) QueueUpnpError(501);

    for (int tick = 1; tick <= 2; ++tick) {
        WatchTick(ui_);
        EXPECT_EQ(-1, ui_.ExitCode()) << tick;
        EXPECT_EQ(kWatchRetryMs, ui_.startedTimers.back().second) << tick;
    }
    WatchTick(ui_);
    EXPECT_EQ(kExitBatchFailed, ui_.ExitCode());
    ASSERT_EQ(1u, ui_.messages.size());
    EXPECT_EQ("ルーターのポートを閉じられませんでした(Port=8001/UDP)", ui_.messages[0]);
    EXPECT_EQ((std::vector<std::string>{"8001", "8001", "8001"}),
              Sent("DeletePortMapping", "NewExternalPort"));
}

// Ports whose opening failed (no router) were never open: the watch does not
// name them as left open, and ends with 0 when the programs are gone.
TEST_F(WatchTest, PortsThatNeverOpenedAreNotReportedAsLeftOpen) {
    AddWatchEntry("gone-a", "8000", "gone-a-5e1f", "TCP");
    glb_IgdState = -1;  // the router search failed
    OpenAndLaunchWatched(ui_, fields_);
    EXPECT_TRUE(Sent("AddPortMapping", "NewExternalPort").empty());
    ui_.messages.clear();
    WatchTick(ui_);
    EXPECT_EQ(0, ui_.ExitCode());
    EXPECT_TRUE(ui_.messages.empty()) << ui_.messages[0];
    EXPECT_TRUE(igd_->ActionRequests().empty());
}

// A shutdown request that comes while a start-up message shows ends the
// start-up there: the ports opened so far are closed, and no later port is
// opened nor program started.
TEST_F(WatchTest, ShutdownDuringAStartUpMessageStopsTheLaunches) {
    AddWatchEntry("missing-srv", "8000", "missing-srv-0b2e", "TCP");
    AddWatchEntry("srv-7c1d.sh", "25565", "srv-7c1d", "TCP");
    ui_.onMessage = [](const std::string&) { platform::RequestTermination(); };
    OpenAndLaunchWatched(ui_, fields_);
    EXPECT_EQ(std::vector<std::string>{"8000"}, Sent("AddPortMapping", "NewExternalPort"));
    EXPECT_EQ(std::vector<std::string>{"8000"}, Sent("DeletePortMapping", "NewExternalPort"));
    EXPECT_EQ(0, ui_.ExitCode());
    // An absence shows only over a span: a server started by mistake notes
    // its start within it.
    platform::SleepMs(500);  // span: time for a wrongly started server to note its start
    EXPECT_FALSE(scratch_.Exists("srv/started.log"));
    for (const std::pair<int, int>& timer : ui_.startedTimers) EXPECT_NE(kTimerWatch, timer.first);
}

// The shutdown handling closes every watched port with transport mode 3 when
// the system proxy is on, puts the mode back, and ends with 0; the watch does
// nothing afterwards.
TEST_F(WatchTest, EndOfSessionClosesWatchedPorts) {
    AddWatchEntry("srv-7c1d.sh", "25565", "srv-7c1d", "TCP");
    AddWatchEntry("srv-7c1d.sh", "25565", "srv-7c1d", "UDP");
    OpenAndLaunchWatched(ui_, fields_);
    ASSERT_EQ("started\n", StartLog());
    glb_SystemProxyFlag = 1;
    EndSessionHandling(ui_);
    EXPECT_TRUE(glb_WatchStop);
    EXPECT_EQ((std::vector<std::string>{"TCP", "UDP"}), Sent("DeletePortMapping", "NewProtocol"));
    for (const FakeRequest& request : Requests("DeletePortMapping")) {
        EXPECT_EQ(std::string::npos, request.body.find("dt:dt"))
            << request.body;  // plain arguments
    }
    EXPECT_EQ("1", std::string(glb_Settings.Get(kTransportModeKey)));
    EXPECT_EQ(0, ui_.ExitCode());

    ui_.exitCodes.clear();
    WatchTick(ui_);
    EXPECT_EQ(2u, Requests("DeletePortMapping").size());
    EXPECT_EQ(-1, ui_.ExitCode());
}

// A record without a window title cannot be watched: its port is opened with
// the others and closed at the first tick.
TEST_F(WatchTest, EntryWithoutTitleIsClosedAtTheFirstTick) {
    AddWatchEntry("srv-7c1d.sh", "9000", "", "TCP");
    OpenAndLaunchWatched(ui_, fields_);
    EXPECT_EQ(std::vector<std::string>{"9000"}, Sent("AddPortMapping", "NewExternalPort"));
    WatchTick(ui_);
    EXPECT_EQ(std::vector<std::string>{"9000"}, Sent("DeletePortMapping", "NewExternalPort"));
    EXPECT_EQ(0, ui_.ExitCode());
}

TEST_F(WatchTest, EndOfSessionWithoutWatchEndsAtOnce) {
    EndSessionHandling(ui_);
    EXPECT_TRUE(igd_->ActionRequests().empty());
    EXPECT_EQ(0, ui_.ExitCode());
}

// With 設定/IPv6 on, each watched port is also opened as a pinhole for the
// IPv6 address (a second fake router plays the IPv6 firewall) and closed
// with its program. A pinhole whose deletion is refused three times is
// named, with its address, and the watch ends with 2; one that was never
// opened is not.
TEST_F(WatchTest, WatchedPortsAreKeptOverIpv6TooAndClosedWithTheirProgram) {
    constexpr char kIpv6[] = "2001:db8::2";
    SetEventLineStream(&events_);
    for (bool deletionRefused : {false, true}) {
        SCOPED_TRACE(deletionRefused);
        ResetWatchForTests();
        ResetWatchTableForTests();
        ResetKeepingForTests();
        ui_ = FakeUi();
        events_.str("");
        AimAtFakeRouter();
        FakeIgd firewall(kIpv6FirewallType);
        firewall.AnswerActions(IgdScenario::kNormal, "AddPinhole", {{"UniqueID", "7"}});
        glb_Settings.Set(kIpv6SettingKey, "on");
        glb_Settings.Set(kIpv6AddressKey, kIpv6);
        SetPinholeServiceForTests(firewall.ControlUrl(), kIpv6, "127.0.0.1");
        AddWatchEntry("gone-a", "8000", "gone-a-5e1f", "TCP");
        OpenAndLaunchWatched(ui_, fields_);
        ASSERT_EQ(std::vector<std::string>{"8000"}, Sent("AddPortMapping", "NewExternalPort"));
        ASSERT_EQ(1u, firewall.ActionRequests().size());
        EXPECT_EQ("8000", SoapArgument(firewall.ActionRequests()[0].body, "InternalPort"));
        EXPECT_EQ(kIpv6, SoapArgument(firewall.ActionRequests()[0].body, "InternalClient"));
        ui_.messages.clear();  // the failed start
        EXPECT_NE(std::string::npos,
                  events_.str().find(u8"IPv4: ルーターのポートを開放しました(Port=8000/TCP"))
            << events_.str();
        for (int i = 0; deletionRefused && i < kCloseTries; ++i) {
            firewall.QueueAnswer(IgdScenario::kNormal, "GetPinholePackets", {});
            firewall.QueueAnswer(IgdScenario::kNormal, "AddPinhole", {{"UniqueID", "7"}});
            firewall.QueueAnswer(IgdScenario::kErrorStatus, "DeletePinhole", {});
        }
        for (int tick = 0; tick < kCloseTries && ui_.ExitCode() == -1; ++tick) WatchTick(ui_);
        EXPECT_EQ(std::vector<std::string>{"8000"}, Sent("DeletePortMapping", "NewExternalPort"));
        int deletions = 0;
        for (const FakeRequest& request : firewall.ActionRequests())
            deletions += request.body.find("DeletePinhole") != std::string::npos ? 1 : 0;
        EXPECT_EQ(deletionRefused ? kCloseTries : 1, deletions);
        if (!deletionRefused) {
            EXPECT_EQ(0, ui_.ExitCode());
            EXPECT_TRUE(ui_.messages.empty()) << ui_.messages[0];
            continue;
        }
        EXPECT_EQ(kExitBatchFailed, ui_.ExitCode());
        ASSERT_EQ(1u, ui_.messages.size());
        EXPECT_EQ("ルーターのポートを閉じられませんでした(Port=[2001:db8::2]:8000/TCP)",
                  ui_.messages[0]);
    }
}

bool Has(const std::vector<std::string>& messages, const std::string& message) {
    return std::find(messages.begin(), messages.end(), message) != messages.end();
}

// With 設定/Protocol "pcp" the watch starts without a UPnP router: the port
// is kept through the PCP/NAT-PMP gateway and deleted there once its program
// is gone. An entry that is no port ("80x") opens nothing and says so. The
// fake's epoch stands still, so the lookup before the deletion sees a
// restarted gateway that has just been given the mapping again: it must
// still be deleted.
TEST_F(WatchTest, PcpOnlyKeepsThePortThroughTheGatewayAndAnEntryThatIsNoPortOpensNothing) {
    FakePcpGateway gateway;
    pcp::SetGatewayForTests("127.0.0.1", gateway.port());
    glb_Settings.Set(key::kRouterProtocol, "pcp");
    fields_.lanIp = "127.0.0.1";  // the fake gateway maps to this computer on loopback
    AddWatchEntry("gone-c", "8000", "gone-c-71d2", "TCP");
    AddWatchEntry("gone-c", "80x", "gone-c-71d2", "UDP");
    OpenAndLaunchWatched(ui_, fields_);
    EXPECT_TRUE(Sent("AddPortMapping", "NewExternalPort").empty());
    EXPECT_EQ((std::map<std::string, int>{{"T8000", 8000}}), gateway.Mappings());
    EXPECT_TRUE(Has(ui_.messages, "ルーターのポート開放に失敗しました(Port=80x/UDP)"))
        << ::testing::PrintToString(ui_.messages);

    for (int tick = 0; tick < kCloseTries && ui_.ExitCode() == -1; ++tick) WatchTick(ui_);
    EXPECT_TRUE(gateway.Mappings().empty());
    EXPECT_EQ(0, ui_.ExitCode());
}

// The watch with 設定/IPv6 on through a gateway that speaks NAT-PMP only:
// the IPv6 half is not offered, said once for all entries, and no failure;
// the IPv4 ports are kept and closed as without IPv6.
TEST_F(WatchTest, NatPmpOnlyGatewayLeavesIpv6NotOfferedSaidOnce) {
    SetEventLineStream(&events_);
    FakePcpGateways gateways;
    glb_Settings.Set(key::kRouterProtocol, "pcp");
    glb_Settings.Set(kIpv6SettingKey, "on");
    glb_Settings.Set(kIpv6AddressKey, "::1");
    fields_.lanIp = "127.0.0.1";  // the fake gateway maps to this computer on loopback
    AddWatchEntry("gone-d", "8000", "gone-d-3a9c", "TCP");
    AddWatchEntry("gone-d", "8001", "gone-d-3a9c", "UDP");
    OpenAndLaunchWatched(ui_, fields_);
    EXPECT_EQ((std::map<std::string, int>{{"T8000", 8000}, {"U8001", 8001}}),
              gateways.ipv4.Mappings());
    EXPECT_EQ(1u, gateways.ipv6.Requests().size()) << "asked once, not again for the second entry";
    std::string events = events_.str();
    std::string notOffered = u8"IPv6: ゲートウェイはPCP(バージョン2)に対応していません";
    size_t said = events.find(notOffered);
    EXPECT_NE(std::string::npos, said) << events;
    EXPECT_EQ(std::string::npos, events.find(notOffered, said + 1)) << events;
    for (const std::string& message : ui_.messages)
        EXPECT_EQ(std::string::npos, message.find("IPv6")) << message;

    for (int tick = 0; tick < kCloseTries && ui_.ExitCode() == -1; ++tick) WatchTick(ui_);
    EXPECT_TRUE(gateways.ipv4.Mappings().empty());
    EXPECT_EQ(0, ui_.ExitCode());
}

}  // namespace
