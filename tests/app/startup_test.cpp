// The main window's start-up: settings and field defaults, the command line,
// the LAN address and gateway guess, the status texts and report items, what
// each run kind leaves armed, and the handlers that move values.
#include "app/startup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/commands/port_commands.h"
#include "app/commands/report_items.h"
#include "app/settings_keys.h"
#include "app/sluice_app.h"
#include "platform/charset.h"
#include "platform/clock.h"
#include "tests/app/app_test_base.h"
#include "tests/net/env_guard.h"

namespace {

// The section line that Settings() puts before the given lines, so every key a test writes lands
// in one section of sluice.ini.
constexpr char kSettingsHead[] = "[設定]\r\n";

// Fake tick count, read through TestTick once a test installs it as the clock's tick source; a
// test moves it by hand to decide how much time passes between a start, a close and a reload.
uint32_t g_tick = 0;
uint32_t TestTick() {
    return g_tick;
}

// Fixture for Startup: SetUp clears both spellings of the HTTP proxy variable so that a proxy in
// the host's environment cannot change the proxy flag or the proxy report item, and it points
// TMPDIR at the scratch folder.
class StartupTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        env_.Set("http_proxy", nullptr);
        env_.Set("HTTP_PROXY", nullptr);
        env_.Set("TMPDIR", scratch_.Path().c_str());
    }
    void TearDown() override {
        // The tick source is process-wide; resetting it to nullptr keeps one test's fake clock
        // from reaching later tests.
        platform::SetTickSourceForTests(nullptr);
        AppTest::TearDown();
    }
    // Settings file lines ("key=value", CR LF each) under the program's section.
    void Settings(const std::string& lines) { scratch_.Write("sluice.ini", kSettingsHead + lines); }
    // Returns the run kind Startup chose; the first argument is the switch and the rest are its
    // operands, such as port, protocol, port and LAN address.
    RunKind Start(const std::vector<std::string>& args) { return app_.Startup(args); }

    EnvGuard env_;
    // Built on the base fixture's fake UI, so the window fields, status lines, timers and exit
    // codes that the app sets can be read back from ui_.
    SluiceApp app_{ui_};
};

// One row of StatusLineFollowsPortTest; status is compared with the last status line that Startup
// shows.
struct StatusCase {
    const char* setupTest;
    const char* testedLan;  // the LAN address the verdict was made for
    const char* status;
};

constexpr char kChanged[] = "？ネットワークが変わったため、ポート開放テストの結果は使えません";

// A verdict shows only for the LAN address it was made for (the WAN address
// is not known before the router is asked).
TEST_F(StartupTest, StatusLineFollowsPortTest) {
    const StatusCase cases[] = {
        {"1", "192.168.1.20", "◎ポート開放テストに成功しています"},
        {"-1", "192.168.1.20", "×ポート開放テストに失敗。"},
        {"1", "192.168.1.99", kChanged},
        {"-1", "", kChanged},
        {"0", "", "？ポート開放テストが行われていません"},
        {"9", "", "？ポート開放テストが行われていません"},
        {"5", "", "？？？？"},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(std::string(c.setupTest) + " " + c.testedLan);
        // Each row starts from fresh settings and an empty status list, so it cannot inherit the
        // previous row's SetupTest or read that row's status line.
        ResetSettingsForTests();
        ui_.statusLines.clear();
        Settings(std::string("SetupTest=") + c.setupTest + "\r\nSetupTestLAN=" + c.testedLan +
                 "\r\nIP取得=0\r\nIPADDR=192.168.1.20\r\n");
        Start({"/close", "8000"});
        ASSERT_FALSE(ui_.statusLines.empty());
        EXPECT_EQ(c.status, ui_.statusLines.back());
    }
}

TEST_F(StartupTest, FieldsStartFromSettings) {
    Settings(
        "PRE_PORT=8080\r\nCOMMENT=Web\r\nSIKIBETU=uuid:1234\r\nPROT=UDP\r\nモード=2\r\n"
        "IP取得=0\r\nIPADDR=192.168.1.20\r\nSCUT=1\r\n");
    Start({"/close"});
    EXPECT_EQ("8080", ui_.window.wanPort);
    // PRE_PORT fills only the WAN port field; the LAN port stays empty.
    EXPECT_EQ("", ui_.window.lanPort);
    EXPECT_EQ("Web", ui_.window.comment);
    EXPECT_EQ("uuid:1234", ui_.window.device);
    // The WAN address shows as not obtained, because a /close start leaves glb_IgdState at 0 and
    // no router answer exists.
    EXPECT_EQ("未取得", ui_.window.wanIp);
    EXPECT_EQ(kProtocolUdp, ui_.window.protocol);
    EXPECT_EQ(2, ui_.window.transportMode);
    EXPECT_EQ(0, ui_.window.addressMode);
    EXPECT_EQ("192.168.1.20", ui_.window.lanIp);
    EXPECT_FALSE(ui_.window.makeShortcuts);  // a batch run leaves ⑦ unticked
    EXPECT_EQ(0, glb_IgdState);
}

TEST_F(StartupTest, MissingSettingsFileGivesDefaults) {
    Start({"/close"});
    // Without sluice.ini the registered defaults apply; SetupTest 9 is the value that later shows
    // the not-tested status.
    EXPECT_STREQ("28800", glb_Settings.Get(key::kTestPort));
    EXPECT_STREQ("9", glb_Settings.Get(key::kSetupTest));
    EXPECT_EQ("Sluice", ui_.window.comment);
    EXPECT_EQ(kProtocolTcp, ui_.window.protocol);
}

TEST_F(StartupTest, BatchRunGuessesGatewayAndSkipsNameProbe) {
    // The fifth operand is the LAN address. The gateway guess replaces its last number with 1. A
    // batch run skips the name probe, so the firewall item stays empty, and with the proxy
    // variables cleared the proxy item reads False.
    Start({"/open", "8000", "TCP", "8000", "192.168.1.20"});
    EXPECT_EQ("192.168.1.20", ui_.window.lanIp);
    EXPECT_EQ("192.168.1.1", glb_GateWy);
    EXPECT_EQ("ルーターが存在します(192.168.1.1)", ui_.window.info);
    EXPECT_EQ("", ReportItem(kReportFirewall));
    EXPECT_EQ("ProxyEnable = False", ReportItem(kReportProxy));
}

TEST_F(StartupTest, ScannedGatewayIsKept) {
    platform::AdapterAddress adapter;
    adapter.address = "10.1.0.5";
    adapter.gateway = "10.1.0.254";
    SetAdaptersForTests({adapter}, "");
    Start({"/open", "8000", "TCP", "8000", "自動2"});
    EXPECT_EQ("10.1.0.5", ui_.window.lanIp);
    EXPECT_EQ("ルーターが存在します(10.1.0.254)", ui_.window.info);
}

TEST_F(StartupTest, GlobalAddressMeansNoRouter) {
    // An address outside the private ranges means the computer is not behind a router, so the info
    // line says no router exists.
    Start({"/open", "8000", "TCP", "8000", "203.0.113.5"});
    EXPECT_EQ("ルーターが存在しません？", ui_.window.info);
}

TEST_F(StartupTest, LoopbackAddressReportsBrokenNetwork) {
    // The empty switch still takes the address operand; a 127 address writes the same
    // broken-network text to both the info line and the firewall report item.
    Start({"", "8000", "TCP", "8000", "127.0.0.1"});
    EXPECT_EQ("127.0.0.1", ui_.window.lanIp);
    EXPECT_EQ("127..ネットワークが異常", ui_.window.info);
    EXPECT_EQ("127..ネットワークが異常", ReportItem(kReportFirewall));
}

TEST_F(StartupTest, ProxyFromEnvironment) {
    // The lower-case variable alone is enough to set glb_SystemProxyFlag and to mark the proxy
    // item as going through a proxy.
    env_.Set("http_proxy", "http://proxy.example:3128/");
    Start({"/close"});
    EXPECT_EQ(1, glb_SystemProxyFlag);
    EXPECT_EQ("ProxyEnable = True(Proxy経由)", ReportItem(kReportProxy));
}

TEST_F(StartupTest, ReportItemsOfEarlierRunAreEmptied) {
    // An item left from an earlier run must be cleared by Start, or a report would mix two runs.
    SetReportItem("【WANINF】", "old");
    Start({"/close"});
    EXPECT_EQ("", ReportItem("【WANINF】"));
}

// The one interactive start that runs the name probe (up to 5 s without a
// name server).
TEST_F(StartupTest, InteractiveRunEmptiesSwitchAndProbesNames) {
    // SCUT=1 ticks ⑦ here, unlike a batch run, and the matching verdict makes the status line the
    // success text.
    Settings(
        "IP取得=0\r\nIPADDR=192.168.1.20\r\nSCUT=1\r\nSetupTest=1\r\nSetupTestLAN=192.168.1.20\r\n");
    // "DEBUG" is no batch switch, so the run is interactive, sets the debug flag, clears
    // glb_SwitchText and arms no timer or exit.
    EXPECT_EQ(RunKind::kInteractive, Start({"DEBUG"}));
    EXPECT_EQ("", glb_SwitchText);
    EXPECT_EQ(1, glb_DebugFlag);
    EXPECT_TRUE(ui_.window.makeShortcuts);
    EXPECT_TRUE(ui_.startedTimers.empty());
    EXPECT_TRUE(ui_.exitCodes.empty());
    std::string probe = ReportItem(kReportFirewall);
    // The probe's answer depends on the host's name server, so either text is accepted.
    EXPECT_TRUE(probe == "DNS参照OK" || probe == "DNS参照エラー(FWがsluiceをブロック)")
        << probe;
    EXPECT_EQ("◎ポート開放テストに成功しています", ui_.statusLines.back());
}

TEST_F(StartupTest, BatchKindsArmTheirTimer) {
    struct {
        const char* switchText;
        RunKind kind;
        int timer;
    } cases[] = {
        {"/open", RunKind::kOpen, kTimerBatchOpen},
        {"/close_hide", RunKind::kClose, kTimerBatchClose},
        {"/CloseAll", RunKind::kCloseAll, kTimerBatchCloseAll},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.switchText);
        ui_.startedTimers.clear();
        EXPECT_EQ(c.kind, Start({c.switchText, "8000", "TCP", "8000", "192.168.1.20"}));
        // Each batch kind arms exactly one timer of 200 ms and keeps the switch text; the timer's
        // handler does the work and ends the process later.
        EXPECT_EQ((std::vector<std::pair<int, int>>{{c.timer, 200}}), ui_.startedTimers);
        EXPECT_FALSE(glb_SwitchText.empty());
        EXPECT_TRUE(ui_.exitCodes.empty());
    }
}

TEST_F(StartupTest, FirstRunStillCarriesOutBatchSwitch) {
    // SetupTest=9 marks a program whose port test never ran; the batch switch is still carried
    // out.
    Settings("SetupTest=9\r\n");
    EXPECT_EQ(RunKind::kOpen, Start({"/open_hide", "8000", "TCP", "8000", "192.168.1.20"}));
    EXPECT_EQ((std::vector<std::pair<int, int>>{{kTimerBatchOpen, 200}}), ui_.startedTimers);
}

TEST_F(StartupTest, SetupMakesStartLaunchersAndEnds) {
    EXPECT_EQ(RunKind::kSetup, Start({"/setup"}));
    EXPECT_EQ(std::vector<int>{kExitSetupDone}, ui_.exitCodes);
    EXPECT_TRUE(ui_.startedTimers.empty());
    // The path literal goes through Cp932ToUtf8 before it is looked up on disk under the scratch
    // folder.
    EXPECT_TRUE(scratch_.Exists(platform::Cp932ToUtf8("Desktop/ポート閉鎖(ALL).desktop")));
}

TEST_F(StartupTest, ClosingSavesOnlyWhenTheStartFoundTheDefinitionFile) {
    platform::SetTickSourceForTests(TestTick);
    g_tick = 1000;
    Settings("PRE_PORT=8080\r\n");
    // No sluice.def exists beside the program yet, so the close below leaves PRE_PORT at 8080
    // although the field now holds 9999.
    Start({});
    ui_.window.wanPort = "9999";
    ui_.window.comment = "Game";
    ui_.window.device = "uuid:5678";
    g_tick += 10000;
    app_.OnCloseWindow();
    KeyedTable saved;
    LoadIni(scratch_.PathOf("sluice.ini").c_str(), saved, 0);
    EXPECT_STREQ("8080", saved.Get(key::kPreviousPort));

    // The interactive start looks the definition file up beside the program.
    scratch_.Write("sluice.def", "# no records\n");
    g_tick += 10000;  // the check above loaded the file again
    Start({});
    // The start now records the definition file's path, and from this start on, the close saves
    // the WAN port, comment and device.
    EXPECT_EQ(scratch_.PathOf("sluice.def"), glb_Environment.GetEnum(kDefinitionEntry));
    ui_.window.wanPort = "9999";
    ui_.window.comment = "Game";
    ui_.window.device = "uuid:5678";
    g_tick += 10000;
    app_.OnCloseWindow();
    LoadIni(scratch_.PathOf("sluice.ini").c_str(), saved, 0);
    EXPECT_STREQ("9999", saved.Get(key::kPreviousPort));
    EXPECT_STREQ("Game", saved.Get(key::kComment));
    EXPECT_STREQ("uuid:5678", saved.Get(key::kDevice));
}

TEST_F(StartupTest, GatewayGuess) {
    // An address already ending in 1 comes back unchanged; text that is not a dotted address gives
    // an empty guess.
    EXPECT_EQ("192.168.1.1", GuessGateway("192.168.1.20"));
    EXPECT_EQ("10.0.0.1", GuessGateway("10.0.0.1"));
    EXPECT_EQ("", GuessGateway("router"));
}

// No Startup runs here; SetUp registers only the defaults, so each handler works on default
// settings plus the fields a test sets.
class HandlerTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        RegisterSettingDefaults();
    }
    SluiceApp app_{ui_};
};

TEST_F(HandlerTest, FixedAddressModeStoresAddress) {
    ui_.window.addressMode = 0;
    ui_.window.lanIp = "192.168.1.30";
    // Mode 0 stores the mode and the field's address, tells the user, and leaves the field
    // unchanged.
    app_.OnAddressMode();
    EXPECT_STREQ("0", glb_Settings.Get(key::kAddressMode));
    EXPECT_STREQ("192.168.1.30", glb_Settings.Get(key::kFixedAddress));
    EXPECT_EQ(std::vector<std::string>{"固定値を設定しました"}, ui_.messages);
    EXPECT_EQ("192.168.1.30", ui_.window.lanIp);
}

TEST_F(HandlerTest, ValuesMoveIntoSettings) {
    // Each handler writes one field or radio choice to its key as text; TCP after UDP overwrites
    // the value.
    app_.OnRadioUdp();
    EXPECT_STREQ("UDP", glb_Settings.Get(key::kProtocol));
    app_.OnRadioTcp();
    EXPECT_STREQ("TCP", glb_Settings.Get(key::kProtocol));
    ui_.window.makeShortcuts = false;
    app_.OnShortcutCheck();
    EXPECT_STREQ("0", glb_Settings.Get(key::kShortcuts));
    ui_.window.transportMode = 3;
    app_.OnTransportMode();
    EXPECT_STREQ("3", glb_Settings.Get(key::kTransportMode));
}

TEST_F(HandlerTest, PortHelpHasItsOwnTitle) {
    app_.OnPortHelp();
    ASSERT_EQ(1u, ui_.messages.size());
    EXPECT_EQ(kPortHelpText, ui_.messages[0]);
    // The help shows under a title of its own, the program name followed by the field's question.
    EXPECT_EQ("Sluice - 「開放したいポート番号(1-65535)を指定します」", ui_.messageTitles[0]);
}

}  // namespace
