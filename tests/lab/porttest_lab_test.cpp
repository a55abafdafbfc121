// The port-open test against the real miniupnpd: sluice-testserver runs in
// the "internet" namespace behind the router's WAN side, the client's list
// file points at it, the router masquerades the request, and the probe comes
// back through miniupnpd's forwarding rule. Also the built program's
// "/porttest" without a display, stopped by SIGINT half-way.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/environment.h"
#include "foundation/settings.h"
#include "platform/charset.h"
#include "platform/socket.h"
#include "porttest/list_scramble.h"
#include "porttest/port_open_check.h"
#include "porttest/probe_server_list.h"
#include "tests/foundation/scratch_folder.h"
#include "tests/lab/testserver_process.h"
#include "tests/porttest/port_test_support.h"
#include "tests/support/lab_router.h"
#include "tests/support/poll_until.h"
#include "tests/support/routed_lab.h"
#include "upnp/igd_session.h"
#include "upnp/port_mapping.h"
#include "upnp/soap_request.h"

namespace {

using namespace porttest_support;

// The router's description URL, read through upnpc in the client namespace, so the router's table
// is checked apart from the program's own UPnP session.
constexpr char kRouterDescription[] = "http://10.77.0.1:2869/rootDesc.xml";
constexpr char kPort[] = "28800";
constexpr char kPortMapping[] = "28800->10.77.0.2:28800";

std::string RouterList() {
    return lab::RunInClient(std::string("upnpc -u ") + kRouterDescription + " -l").output;
}

// The list file's plain text: one server record per protocol and a message.
std::string ListText(const std::string& expected) {
    // Both records point at the lab's test server; the UDP record uses the same URL with "&prot=1"
    // added, and the records are joined by "\r\n" with a closing MES record.
    std::string url =
        std::string("http://") + lab::kTestServerAddress + "/cgi-bin/port_scan.php?port=$$PORT$$";
    // The expected text is each record's last field; SetUp passes "あなたの", and other cases may
    // rewrite the list with their own text.
    return "# lab list\r\nTCP<>" + url + "<>[lab]<br><>" + expected + "\r\nUDP<>" + url +
           "&prot=1<>[lab]<br><>" + expected + "\r\nMES<>lab end";
}

// One test server serves the whole suite, while the router is restarted and the core prepared
// afresh in a scratch folder before each case.
class PortTestLabTest : public ::testing::Test {
  protected:
    // A failed start leaves serverPid_ at zero or below, so each case's SetUp fails on its
    // ASSERT_GT instead of the suite stopping here.
    static void SetUpTestSuite() { serverPid_ = lab::StartTestServer(); }
    static void TearDownTestSuite() { lab::StopTestServer(serverPid_); }

    void SetUp() override {
        ASSERT_GT(serverPid_, 0) << "sluice-testserver did not start";
        std::string error;
        ASSERT_TRUE(lab::Restart("v1", &error)) << error;
        PrepareCore(scratch_.PathOf("sluice"));
        UseList("あなたの");
    }
    void TearDown() override { ResetCore(); }

    void UseList(const std::string& expected) {
        scratch_.Write("CgiServer.dat", ListText(expected));
        // The list is loaded again after each write, so the next Run reads this text.
        LoadTestServerList();
    }

    // Times one PortOpenTest for the fixed port and client address and prints the duration;
    // output_ gathers the log and the messages it produces.
    PortTestOutcome Run(const char* protocol) {
        auto start = std::chrono::steady_clock::now();
        PortTestOutcome outcome = PortOpenTest(protocol, kPort, lab::kClientAddress, output_);
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
        std::cout << "[ duration ] " << protocol << " port-open test: " << ms << " ms\n";
        return outcome;
    }

    static int serverPid_;
    ScratchFolder scratch_;
    RecordingOutput output_;
};

int PortTestLabTest::serverPid_ = 0;

TEST_F(PortTestLabTest, TcpAndUdpPassThroughTheRouter) {
    for (const char* protocol : {"TCP", "UDP"}) {
        SCOPED_TRACE(protocol);
        // output_ is emptied for each protocol, so the checks below see only this run's log.
        output_ = RecordingOutput();
        // Setting 9 before the run shows the run wrote its result: a pass leaves 1, a firewall
        // failure -1, and a bind error leaves the 9 untouched.
        glb_Settings.Set(kSetupTestKey, "9");
        EXPECT_EQ(PortTestOutcome::kPassed, Run(protocol)) << output_.log << lab::RouterLog();
        EXPECT_TRUE(Has(output_.log, "→AddPortMapping 成功")) << output_.log;
        EXPECT_TRUE(Has(output_.log, "○テストに成功しました")) << output_.log;
        EXPECT_FALSE(Has(output_.log, "×テストに失敗しました")) << output_.log;
        EXPECT_EQ(1, glb_Settings.GetInt(kSetupTestKey));
        EXPECT_TRUE(output_.messages.empty());  // 28800: no hint
        EXPECT_FALSE(Has(RouterList(), kPortMapping));
    }
}

TEST_F(PortTestLabTest, ClientFirewallGivesTheFirewallVerdict) {
    // Inbound connections on the LAN interface are dropped; loopback is not,
    // so the internal check of step ② still passes.
    lab::CommandResult rule = lab::RunInClient(
        "nft add table inet sluicefw && "
        "nft add chain inet sluicefw input '{ type filter hook input priority 0; }' && "
        "nft add rule inet sluicefw input iifname lan0 tcp dport 28800 drop");
    ASSERT_EQ(0, rule.status) << rule.output;
    PortTestOutcome outcome = Run("TCP");
    // The table is removed right after the run and before any check, so later cases see the client
    // without the drop rule.
    lab::RunInClient("nft delete table inet sluicefw");
    EXPECT_EQ(PortTestOutcome::kFailed, outcome);
    EXPECT_TRUE(Has(output_.log, "→内部接続 OK")) << output_.log;
    EXPECT_TRUE(
        Has(output_.log,
            "→no accept timeout(外部接続に失敗しました)\r\n【可能性１】FWがブロックしている\r\n"
            "【可能性２】ルーターのFWがブロックしている\r\n"))
        << output_.log;
    EXPECT_TRUE(Has(output_.log, "×テストに失敗しました"));
    EXPECT_EQ(-1, glb_Settings.GetInt(kSetupTestKey));
    // A failed run still removes the mapping it added.
    EXPECT_FALSE(Has(RouterList(), kPortMapping));
}

TEST_F(PortTestLabTest, AnotherProgramOnThePortIsABindError) {
    int bound = 0;
    // Holding 28800 on every IPv4 address before the run makes the program's own listen fail.
    platform::Socket other = platform::TcpListen("0.0.0.0", 28800, &bound);
    ASSERT_NE(platform::kNoSocket, other);
    PortTestOutcome outcome = Run("TCP");
    platform::CloseSocket(other);
    // The bind error ends the test before any mapping: kNotRun, the setting stays 9, and no 28800
    // mapping of any kind appears.
    EXPECT_EQ(PortTestOutcome::kNotRun, outcome);
    EXPECT_TRUE(Has(output_.log,
                    "→bind err(指定のポートは、他のソフトがlistenしてます)\r\n"
                    "-------------------------------------------------------\r\n"
                    "×テストに失敗しました"))
        << output_.log;
    EXPECT_EQ(9, glb_Settings.GetInt(kSetupTestKey));
    EXPECT_FALSE(Has(RouterList(), "28800->"));
}

// A list saved in UTF-8 (an editor's default) reads as UTF-8 and passes,
// and the file stays as its user saved it.
TEST_F(PortTestLabTest, AUtf8ListPassesAndStaysAsSaved) {
    // These same bytes are compared with the file at the end, showing that loading the list leaves
    // the file unchanged.
    const std::string utf8 = platform::Cp932ToUtf8(ListText("あなたの"));
    scratch_.Write("CgiServer.dat", utf8);
    LoadTestServerList();
    EXPECT_EQ(PortTestOutcome::kPassed, Run("TCP")) << output_.log;
    // The third field "[lab]<br>" shows in the log with "<br>" turned into "\r\n".
    EXPECT_TRUE(Has(output_.log, "[lab]\r\n")) << output_.log;
    EXPECT_EQ(1, glb_Settings.GetInt(kSetupTestKey));
    EXPECT_EQ(utf8, scratch_.Read("CgiServer.dat"));
    EXPECT_FALSE(Has(RouterList(), kPortMapping));
}

// The built program, copied beside its list file and settings.
class PortTestBinaryLabTest : public PortTestLabTest {
  protected:
    // The base SetUp runs first (server check, router restart, core preparation); the copied
    // binary then reads its own list and ini from the scratch folder.
    void SetUp() override {
        PortTestLabTest::SetUp();
        ASSERT_NE("", lab::CopyProgram(SLUICE_BINARY, scratch_.Path(), "sluice"));
        scratch_.Write("CgiServer.dat", ListText("あなたの"));
        scratch_.Write("sluice.ini", "[設定]\r\nIP取得=0\r\nIPADDR=10.77.0.2\r\n");
    }
    std::string Command(const std::string& arguments) const {
        // DISPLAY and WAYLAND_DISPLAY are unset so the program runs without a window, and stdin is
        // /dev/null so nothing can wait for typed input.
        return "env -u DISPLAY -u WAYLAND_DISPLAY " + scratch_.PathOf("sluice") + " " + arguments +
               " </dev/null";
    }
};

TEST_F(PortTestBinaryLabTest, PortTestWithoutAWindow) {
    lab::CommandResult run = lab::RunInClient(Command("/porttest 28800 UDP"));
    EXPECT_EQ(1, run.status) << run.output;
    EXPECT_TRUE(Has(run.output, u8"④ ポート 28800 を(UDP)listenします\n→listen OK\n"))
        << run.output;
    EXPECT_TRUE(Has(run.output, u8"○テストに成功しました")) << run.output;
    // The console output uses plain "\n", though the core's log lines end in "\r\n".
    EXPECT_FALSE(Has(run.output, "\r"));
    EXPECT_TRUE(Has(scratch_.Read("sluice.ini"), "SetupTest=1"));
    EXPECT_FALSE(Has(RouterList(), "28800->"));

    // Bad arguments end with 2 and name the value before the test starts.
    const std::pair<const char*, std::string> refusals[] = {
        {"/porttest 70000 TCP", u8"ポート番号 70000 は正しくありません"},
        {"/porttest 28800 TCP --server ftp://198.51.100.2",
         u8"--server の値が正しくありません: ftp://198.51.100.2"},
    };
    for (const auto& [arguments, named] : refusals) {
        lab::CommandResult refused = lab::RunInClient(Command(arguments));
        EXPECT_EQ(2, refused.status) << refused.output;
        EXPECT_TRUE(Has(refused.output, named)) << refused.output;
        EXPECT_FALSE(Has(refused.output, u8"■ポート開放テスト■")) << refused.output;
        EXPECT_FALSE(Has(refused.output, u8"×テストに失敗しました")) << refused.output;
    }
    // --server takes no position: the port and protocol read as without it.
    scratch_.Write("CgiServer.dat", "# no server\r\n");
    lab::CommandResult named = lab::RunInClient(Command(std::string("/porttest --server http://") +
                                                        lab::kTestServerAddress + " 28800 TCP"));
    EXPECT_EQ(1, named.status) << named.output;
    EXPECT_TRUE(Has(named.output, u8"○テストに成功しました")) << named.output;
}

TEST_F(PortTestBinaryLabTest, InterruptedPortTestRemovesItsMapping) {
    // The program runs in the background; the test interrupts it once the
    // mapping is on the router.
    std::string out = scratch_.PathOf("out"), pid = scratch_.PathOf("pid"),
                rc = scratch_.PathOf("rc");
    // The subshell starts the program in the background, writes its pid, waits for it and writes
    // its exit status to rc; the whole group is backgrounded so RunInClient returns at once.
    lab::CommandResult started =
        lab::RunInClient("(" + Command("/porttest 28800 TCP") + " >" + out + " 2>&1 & echo $! >" +
                         pid + "; wait $!; echo $? >" + rc + ") >/dev/null 2>&1 &");
    ASSERT_EQ(0, started.status) << started.output;
    ASSERT_TRUE(PollUntil("the mapping", 30000, [&] {
        return Has(scratch_.Read("out"), u8"→AddPortMapping 成功");
    })) << scratch_.Read("out");
    // atoi reads the pid's leading digits and stops at echo's newline.
    kill(std::atoi(scratch_.Read("pid").c_str()), SIGINT);
    EXPECT_TRUE(PollUntil("the interrupted run's end", 30000,
                          [&] { return !scratch_.Read("rc").empty(); }));
    // "2\n" is the interrupted run's exit status plus the newline that echo adds.
    EXPECT_EQ("2\n", scratch_.Read("rc")) << scratch_.Read("out");
    EXPECT_TRUE(Has(scratch_.Read("out"), u8"→テストを中断しました")) << scratch_.Read("out");
    EXPECT_FALSE(Has(RouterList(), "28800->"));
}

}  // namespace
