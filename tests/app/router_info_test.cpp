// ⑨ the router information command: the verdict texts, the masked
// addresses and the report; the router information window's logic; the
// first-run prompt; and the run without a window's terminal text.
#include "app/commands/router_info.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/commands/port_test_command.h"
#include "app/commands/port_test_status.h"
#include "app/commands/report_items.h"
#include "app/commands/router_info_command.h"
#include "app/commands/router_report.h"
#include "app/settings_keys.h"
#include "app/sluice_app.h"
#include "foundation/sysinfo.h"
#include "foundation/text_catalogue.h"
#include "porttest/port_open_check.h"
#include "tests/app/app_test_base.h"
#include "upnp/device_description.h"
#include "upnp/wan_address.h"

namespace {

// Records what the router information window logic shows, reads and starts, so the tests can
// inspect it; ReadPort returns whatever the test put in port.
class FakeRouterInfoView : public RouterInfoView {
  public:
    std::string report;
    std::string port;
    std::vector<std::string> messages;
    std::vector<int> timers;
    bool testsEnabled = true;
    bool closed = false;

    void ShowReport(const std::string& text) override { report = text; }
    std::string ReadPort() override { return port; }
    void ShowPort(const std::string& text) override { port = text; }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    void EnableTests(bool enable) override { testsEnabled = enable; }
    void StartTimer(int ms) override { timers.push_back(ms); }
    void CloseWindow() override { closed = true; }
};

class RouterInfoTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        RegisterSettingDefaults();
        // Loads the settings file into glb_Settings; the stored test port "28800" that the window
        // tests expect is read from settings.
        LoadIni(SharedEnvironment().GetEnum(kSettingsFileEntry), glb_Settings, 0);
        glb_IgdState = 1;
        glb_WanIP = "203.0.113.7";
        glb_GateWy = "192.168.1.1";
        ui_.window.lanIp = "192.168.1.20";
        // Each time the window would open, this hook initialises it with the fake view and samples
        // AutomaticPortTest while the window is up, because the first-run test expects it false
        // again afterwards.
        ui_.onRouterInfo = [this](RouterInfo& window) {
            window.OnInit(view_);
            autoTestDuringWindow_ = AutomaticPortTest();
        };
    }

    FakeRouterInfoView view_;
    MainFields fields_;
    bool autoTestDuringWindow_ = false;
};

struct VerdictCase {
    int igdState;
    const char* wanIp;
    const char* lanIp;
    const char* wanInfo;
    const char* lanInfo;
    const char* note1;
    const char* note2;
};

TEST_F(RouterInfoTest, VerdictsFollowTheAddresses) {
    const VerdictCase cases[] = {
        {1, "203.0.113.7", "192.168.1.20", "グローバル　アドレス(203.0xxx)",
         "プライベートアドレス(192.168.1.20)", "開放成功するはずです",
         "sluiceでエラーの場合、掲示板まで♪"},
        {1, "192.168.0.2", "192.168.1.20", "プライベートアドレス(192.168.0.2)",
         "プライベートアドレス(192.168.1.20)",
         "二重ルーターか、グローバルアドレスが付与されていません", "⑮で改善する場合があります"},
        {-1, "", "192.168.1.20", "UPnP非対応ルーター or ルーターなし",
         "プライベートアドレス(192.168.1.20)", "確認１：XPFW／市販FW 両方無効でも同じ状況？",
         "確認２：UPnP機能が無効になっていませんか？"},
        {1, "203.0.113.7", "198.51.100.20", "グローバル　アドレス(203.0xxx)",
         "グローバル　アドレス(198.5xxx)", "ルーターが存在しないと思われます",
         "ファイアウォールの設定を確認しましょう"},
    };
    for (const VerdictCase& c : cases) {
        SCOPED_TRACE(c.wanIp);
        // Report items are cleared so that no text from the previous case can satisfy this one.
        ClearReportItems();
        glb_IgdState = c.igdState;
        glb_WanIP = c.wanIp;
        ui_.window.lanIp = c.lanIp;
        RouterInfoCommand(ui_, fields_);
        EXPECT_EQ(c.wanInfo, ReportItem(kReportWan));
        EXPECT_EQ(c.lanInfo, ReportItem(kReportLan));
        EXPECT_EQ(c.note1, ReportItem(kReportNote1));
        EXPECT_EQ(c.note2, ReportItem(kReportNote2));
        EXPECT_EQ("プライベートアドレス(192.168.1.1)", ReportItem(kReportGateway));
        EXPECT_EQ(GetOSName(), ReportItem(kReportOs));
        if (c.igdState == -1) {
            EXPECT_EQ("？？？（調べて編集してください）", ReportItem(kReportManufacturer));
        }
    }
    // The window opens once per case, four in all; no port test was stored, hence the never-tested
    // status line.
    EXPECT_EQ(4, ui_.routerInfoShown);
    EXPECT_EQ("？ポート開放テストが行われていません", ui_.statusLines.back());
}

TEST_F(RouterInfoTest, WindowShowsTheReportAndTheStoredPort) {
    glb_Manufacturer = "Maker";
    glb_ModelName = "RT-1";
    glb_ModelNumber = "2.0";
    glb_ModelURL = "http://maker.example/rt1";
    glb_Location = "http://192.168.1.1:2869/rootDesc.xml";
    glb_IgdMessage = "ok";
    RouterInfoCommand(ui_, fields_);
    EXPECT_EQ("203.0.113.7", ui_.window.wanIp);
    // The port comes from the stored settings, and no timer starts because this is not the
    // automatic first-run mode.
    EXPECT_EQ("28800", view_.port);
    EXPECT_TRUE(view_.timers.empty());
    // A rule is a space, 55 dashes and CRLF; one opens the report and one closes it.
    const std::string rule = " " + std::string(55, '-') + "\r\n";
    EXPECT_EQ(0u, view_.report.find(rule +
                                    "（成功報告用テンプレート）sluice Version 1.33\r\n"
                                    "【成　否】成功\r\n【製造元】Maker\r\n【型　番】RT-1\r\n"
                                    "【Ｖｅｒ】2.0\r\n【その他】\r\n" +
                                    rule + "（失敗報告・質問用テンプレート）"));
    EXPECT_NE(std::string::npos,
              view_.report.find("【LANINF】プライベートアドレス(192.168.1.20)\r\n"
                                "【WANINF】グローバル　アドレス(203.0xxx)\r\n"
                                "【GATEWY】プライベートアドレス(192.168.1.1)\r\n【FW_INF】\r\n"
                                "【PXYINF】\r\n【OS_VER】"));
    EXPECT_NE(std::string::npos,
              view_.report.find("【DBGINF】ok\r\n【備考１】開放成功するはずです\r\n"));
    // URLs appear with their leading "h" dropped, and the router page is built from the Location
    // with the port removed.
    EXPECT_NE(std::string::npos,
              view_.report.find("（その他）sluice Version 1.33\r\n【製品名】\r\n"
                                "【ＵＲＬ】ttp://maker.example/rt1\r\n"
                                "【UPnPxx】ttp://192.168.1.1:2869/rootDesc.xml\r\n"
                                "【RT設定】ttp://192.168.1.1/\r\n" +
                                rule));
    // No "http" remains anywhere in the report.
    EXPECT_EQ(std::string::npos, view_.report.find("http"));
    // The report ends exactly with a rule.
    EXPECT_EQ(view_.report.size(), view_.report.rfind(rule) + rule.size());
}

// An English run's report has English labels throughout, and says where a
// fault is reported; the Japanese one above stays as it is.
TEST_F(RouterInfoTest, EnglishReportHasEnglishLabels) {
    glb_Manufacturer = "Maker";
    SetLanguage(Language::kEnglish);
    RouterInfoCommand(ui_, fields_);
    std::string report = view_.report;
    // The language is reset right after the report is taken, so the Japanese tests that follow are
    // unaffected even if an expectation fails.
    ResetLanguageForTests();
    EXPECT_EQ(std::string::npos, report.find("【")) << report;
    for (const char* line : {"[Result] success\r\n[Maker] Maker\r\n", "[Other]\r\n",
                             "[LAN] ", "[Debug] ", "[Line] ", "[Router page] ",
                             "[Note 2] If sluice reports an error, please report it on the "
                             "project's issue tracker\r\n"}) {
        EXPECT_NE(std::string::npos, report.find(line)) << line << "\n" << report;
    }
    EXPECT_EQ(std::string::npos, report.find("forum"));
}

// Without a test the WAN address alone judges the line; after a failed test
// in this process its verdict stands in the report and the status line.
TEST_F(RouterInfoTest, LineVerdictFollowsTheNotesAndNamesTheCause) {
    struct Case {
        const char* wanIp;
        bool emptyAnswer;
        const char* start;
    } cases[] = {
        {"100.64.0.5", false, "【回線判定】carrier-nat ルーターのWAN側アドレス(100.64.0.5)"},
        {"", true, "【回線判定】carrier-nat ルーターがWAN側のアドレスを報告しません"},
        {"192.168.0.2", false, "【回線判定】double-nat ルーターのWAN側アドレス(192.168.0.2)"},
        {"203.0.113.7", false,
         "【回線判定】unknown 回線の種類は判定できませんでした。"
         "⑲のポート開放テストで詳しく調べられます。\r\n【その他】\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wanIp);
        glb_IgdState = c.emptyAnswer ? -1 : 1;
        glb_WanIP = c.wanIp;
        glb_WanIPEmptyAnswer = c.emptyAnswer;
        RouterInfoCommand(ui_, fields_);
        size_t note = view_.report.find("【備考２】");
        size_t line = view_.report.find(c.start);
        EXPECT_NE(std::string::npos, line) << view_.report;
        // The line verdict comes after Note 2 and appears exactly once.
        EXPECT_LT(note, line);
        EXPECT_EQ(view_.report.find("【回線判定】"), view_.report.rfind("【回線判定】"));
    }

    glb_IgdState = 1;
    glb_WanIP = "203.0.113.7";
    glb_WanIPEmptyAnswer = false;
    LineFacts facts;
    facts.routerAnswered = true;
    facts.wanAddress = glb_WanIP;
    facts.seenAddress = glb_WanIP;
    facts.seenPorts = {4944, 9050, 62300};
    facts.testedPort = 28800;
    // A verdict is judged from these facts and a failed test is stored for the current WAN and
    // LAN; both the report and the status line then name map-e.
    glb_LineVerdict = JudgeLine(facts);
    glb_Settings.Set(key::kSetupTest, "-1");
    glb_Settings.Set(key::kSetupTestWan, glb_WanIP);
    glb_Settings.Set(key::kSetupTestLan, fields_.lanIp);
    RouterInfoCommand(ui_, fields_);
    EXPECT_NE(std::string::npos, view_.report.find("【回線判定】map-e MAP-E")) << view_.report;
    EXPECT_EQ("×ポート開放テストに失敗。原因の推定: MAP-E回線(使えるポートが限られます) (map-e)",
              ui_.statusLines.back());
    // With the verdict cleared, the status line drops the cause and keeps only the failure text.
    glb_LineVerdict = LineVerdict();
    EXPECT_EQ("×ポート開放テストに失敗。", PortTestStatusText(glb_WanIP, fields_.lanIp));
}

TEST(RouterReportTest, RouterPageNeedsAPortInTheLocation) {
    // The page is the Location's scheme and host with the port and path removed; a Location
    // without a port, or an empty one, gives "".
    EXPECT_EQ("http://192.168.0.1/", RouterWebPage("http://192.168.0.1:2869/desc.xml"));
    EXPECT_EQ("", RouterWebPage("http://192.168.0.1/desc.xml"));
    EXPECT_EQ("", RouterWebPage(""));
}

TEST_F(RouterInfoTest, ClosingWithoutATestKeepsTheStoredPort) {
    RouterInfo window("192.168.1.20");
    window.OnInit(view_);
    // A port typed without running a test is not saved on close; the stored 28800 stays.
    view_.port = "8080";  // typed, but no test was run
    EXPECT_TRUE(window.OnClose());
    EXPECT_STREQ("28800", glb_Settings.Get(key::kTestPort));
}

TEST_F(RouterInfoTest, FirstRunPromptAnsweredNo) {
    ui_.answerYes = false;
    FirstRunPrompt(ui_, fields_);
    // Answering no stops the first-run timer, shows one message titled 確認, does not open the
    // window, and writes SetupTest=0 to the ini file.
    EXPECT_EQ(std::vector<int>{kTimerFirstRun}, ui_.stoppedTimers);
    ASSERT_EQ(1u, ui_.messages.size());
    EXPECT_EQ("確認", ui_.messageTitles[0]);
    EXPECT_EQ(0u, ui_.messages[0].find("初回起動です。\r\n"));
    EXPECT_EQ(0, ui_.routerInfoShown);
    EXPECT_NE(std::string::npos, scratch_.Read("sluice.ini").find("SetupTest=0"));
}

TEST_F(RouterInfoTest, FirstRunPromptAnsweredYesOpensTheWindowInAutomaticMode) {
    ui_.answerYes = true;
    FirstRunPrompt(ui_, fields_);
    // Answering yes opens the window in automatic mode, where the view starts a 500 ms timer; the
    // mode is off again once the window returns.
    EXPECT_EQ(1, ui_.routerInfoShown);
    EXPECT_TRUE(autoTestDuringWindow_);
    EXPECT_EQ(std::vector<int>{500}, view_.timers);
    EXPECT_FALSE(AutomaticPortTest());
    EXPECT_NE(std::string::npos, scratch_.Read("sluice.ini").find("SetupTest=0"));
}

TEST_F(RouterInfoTest, FirstStartOnADisplayArmsThePrompt) {
    SluiceApp app(ui_);
    // The first start on a display returns kFirstRun, arms the first-run timer at 1000 ms and
    // writes no status line, although an "/open" switch was given.
    EXPECT_EQ(RunKind::kFirstRun, app.Startup({"/open", "8000"}, true));
    EXPECT_EQ((std::vector<std::pair<int, int>>{{kTimerFirstRun, 1000}}), ui_.startedTimers);
    EXPECT_TRUE(ui_.statusLines.empty());
}

TEST_F(RouterInfoTest, PortTestSwitchComesBeforeTheFirstRunPrompt) {
    SluiceApp app(ui_);
    // "/porttest" takes precedence over the first-run prompt. It arms a 200 ms timer and fills the
    // port and protocol fields from the arguments.
    EXPECT_EQ(RunKind::kPortTest, app.Startup({"/porttest", "28800", "UDP"}, true));
    EXPECT_EQ((std::vector<std::pair<int, int>>{{kTimerPortTest, 200}}), ui_.startedTimers);
    EXPECT_EQ("28800", app.Fields().wanPort);
    EXPECT_EQ(kProtocolUdp, app.Fields().protocol);
}

TEST(PortTestCommandTest, TerminalTextDropsControlCharacters) {
    // The escape character goes, so what follows it is plain text.
    EXPECT_EQ(u8"→listen OK\no[2Jk\n", TerminalText("→listen OK\r\no\x1b[2Jk\x07\r\n"));
}

TEST_F(RouterInfoTest, PortTestWithoutAProtocolFails) {
    MainFields fields;
    fields.wanPort = "28800";
    glb_Settings.Set(key::kProtocol, "BOTH");
    std::ostringstream out;
    PortTestCommand(ui_, fields, out);
    // Only TCP or UDP is accepted: "BOTH" gets the message in the output stream and exit code 2.
    EXPECT_EQ(u8"プロトコルは TCP か UDP を指定してください：BOTH\n", out.str());
    EXPECT_EQ(2, ui_.ExitCode());
}

}  // namespace
