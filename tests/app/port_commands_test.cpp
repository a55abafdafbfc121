// The open and close commands against a fake router on loopback: validation
// and its messages, what reaches the router, the messages of success and
// failure, MessageOff, and how a batch run ends.
#include "app/commands/port_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/settings_keys.h"
#include "foundation/text_catalogue.h"
#include "platform/charset.h"
#include "tests/app/app_test_base.h"
#include "tests/app/test_adapters.h"
#include "upnp/local_address.h"

namespace {

constexpr char kLanAddress[] = "192.168.0.10";
// The success messages as a run reports them; kOpened also heads the message that carries the WAN
// diagnosis.
constexpr char kOpened[] = "ルーターのポートを開放しました\r\n\r\n(FWの設定は別途必要！)";
constexpr char kClosed[] = "ルーターのポート閉鎖しました";

class PortCommandsTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        RegisterSettingDefaults();
        AimAtFakeRouter();
        SetMainUi(&ui_);
        ui_.window.wanPort = "8000";
        ui_.window.lanIp = kLanAddress;
        ui_.window.comment = "Sluice";
    }
    // Only a run with a switch records exit codes; an interactive run, with an empty switch,
    // records none.
    void Batch(const char* switchText = "/open") { glb_SwitchText = switchText; }
    // Every AddPortMapping then gets an error status, for as many ports as the run tries.
    void RouterRefuses() { igd_->AnswerActions(IgdScenario::kErrorStatus, "AddPortMapping", {}); }
    CommandOutcome Open() { return OpenCommand(ui_, fields_); }
    CommandOutcome Close() { return CloseCommand(ui_, fields_); }

    MainFields fields_;
};

// One row per input that open refuses: the fields as typed, the protocol setting, and the single
// message expected.
struct InvalidCase {
    const char* name;
    const char* wan;
    const char* lan;
    const char* protocol;
    const char* lanIp;
    std::string message;   // the one message shown
    bool closeRefusesToo;  // the close command checks ① and the protocol only
};

// Heads of the port messages. Text joins a head to the bad value as typed, so Text(kBadWan, "abc")
// is the whole message for "abc".
constexpr char kBadWan[] = "①ポート番号が無効です(1-65535)：";
constexpr char kBadLan[] = "③ポート番号が無効です(1-65535)：";

std::string Text(const char* head, const char* tail) {
    return std::string(head) + tail;
}

// Each refused value is named as typed. "4294967297" is 2^32+1 and would wrap to 1 if cut to 32
// bits, so it must still be refused. Ranges count inclusively: "7000-7010" is 11 ports. An empty ①
// and an empty ④ have fixed messages with no value. A loopback ④ starts with kNoLanAddressMessage
// and names the address.
const InvalidCase kInvalidCases[] = {
    {"WanEmpty", "", "", "TCP", kLanAddress, kWanPortInvalid, true},
    {"WanZero", "0", "", "TCP", kLanAddress, "①ポート番号が無効です(1-65535)：0", true},
    {"WanTooHigh", "70000", "", "TCP", kLanAddress, "①ポート番号が無効です(1-65535)：70000", true},
    {"WanWrapsPast32Bits", "4294967297", "", "TCP", kLanAddress,
     "①ポート番号が無効です(1-65535)：4294967297", true},
    {"WanNotNumber", "abc", "", "TCP", kLanAddress, "①ポート番号が無効です(1-65535)：abc", true},
    {"WanTrailingText", "80x", "", "TCP", kLanAddress, "①ポート番号が無効です(1-65535)：80x", true},
    {"WanRangeEndZero", "8000-0", "", "TCP", kLanAddress, "①ポート番号が無効です(1-65535)：8000-0",
     true},
    {"WanEmptyItem", "8000,,8001", "", "TCP", kLanAddress,
     "①ポート番号に空の項目があります(8000,,8001)", true},
    {"WanTrailingComma", "8000,", "", "TCP", kLanAddress, "①ポート番号に空の項目があります(8000,)",
     true},
    {"WanElevenItems", "9001,9002,9003,9004,9005,9006,9007,9008,9009,9010,9011", "", "TCP",
     kLanAddress, "①ポートが多すぎます(一度に10個まで)：11個", true},
    {"WanElevenInRange", "7000-7010", "", "TCP", kLanAddress,
     "①ポートが多すぎます(一度に10個まで)：11個", true},
    {"WanTwentyOneInRange", "7000-7020", "", "UDP", kLanAddress,
     "①ポートが多すぎます(一度に10個まで)：21個", true},
    {"LanZero", "8000", "0", "TCP", kLanAddress, "③ポート番号が無効です(1-65535)：0", false},
    {"LanTooHigh", "8000", "65536", "TCP", kLanAddress, "③ポート番号が無効です(1-65535)：65536",
     false},
    {"LanNotNumber", "8000", "x9000", "TCP", kLanAddress, "③ポート番号が無効です(1-65535)：x9000",
     false},
    {"LanEmptyItem", "8000,8001", "9000,,9001", "TCP", kLanAddress,
     "③ポート番号に空の項目があります(9000,,9001)", false},
    {"LanFewerItems", "8000,8001", "9000", "TCP", kLanAddress,
     "③ポート番号の項目が①より少なくなっています(9000)", false},
    {"ProtocolSctp", "8000", "", "SCTP", kLanAddress,
     "プロトコルは TCP か UDP を指定してください：SCTP", true},
    {"ProtocolBoth", "8000", "", "BOTH", kLanAddress,
     "プロトコルは TCP か UDP を指定してください：BOTH", true},
    {"ProtocolEmpty", "8000", "", "", kLanAddress, "プロトコルは TCP か UDP を指定してください：",
     true},
    {"LanIpEmpty", "8000", "", "TCP", "", kLanIpInvalid, false},
    {"LanIpLoopback", "8000", "", "TCP", "127.0.0.1",
     std::string(kNoLanAddressMessage) +
         "\r\n127.0.0.1はループバックアドレスです(ルーターはそこへ転送できません)",
     false},
    {"LanIpLoopbackOfTheComputersName", "8000", "", "TCP", "127.0.1.1",
     std::string(kNoLanAddressMessage) +
         "\r\n127.0.1.1はループバックアドレスです(ルーターはそこへ転送できません)",
     false},
};

class OpenValidationTest : public PortCommandsTest,
                           public ::testing::WithParamInterface<InvalidCase> {};

// Validation messages are shown even with MessageOff, nothing reaches the
// router, and a batch run ends at once as a failure.
TEST_P(OpenValidationTest, ShowsMessageSendsNothingAndFailsBatch) {
    const InvalidCase& c = GetParam();
    // MessageOff is on so that the test shows validation messages are never hidden by it.
    glb_Settings.Set(key::kMessageOff, "1");
    glb_Settings.Set(key::kProtocol, c.protocol);
    ui_.window.wanPort = c.wan;
    ui_.window.lanPort = c.lan;
    ui_.window.lanIp = c.lanIp;
    // Each row runs interactive (empty switch) and then batch; only the batch run must record
    // kExitBatchFailed.
    for (bool batch : {false, true}) {
        SCOPED_TRACE(batch ? "batch" : "interactive");
        ui_.messages.clear();
        ui_.exitCodes.clear();
        glb_SwitchText = batch ? "/open_hide" : "";
        EXPECT_EQ(kCommandInvalid, Open());
        EXPECT_EQ(std::vector<std::string>{c.message}, ui_.messages);
        EXPECT_EQ(batch ? std::vector<int>{kExitBatchFailed} : std::vector<int>{}, ui_.exitCodes);
    }
    // Rows about ③, ④ or a mismatch skip close, which never looks at those fields.
    if (c.closeRefusesToo) {
        ui_.messages.clear();
        ui_.exitCodes.clear();
        glb_SwitchText = "/close_hide";
        EXPECT_EQ(kCommandInvalid, Close());
        EXPECT_EQ(std::vector<std::string>{c.message}, ui_.messages);
        EXPECT_EQ(std::vector<int>{kExitBatchFailed}, ui_.exitCodes);
    }
    // Across every run of the row, no action reached the router and the window ended enabled.
    EXPECT_TRUE(igd_->ActionRequests().empty());
    EXPECT_TRUE(ui_.enabled);
}

// Each instance is named after its row, so a failure reads as, say,
// Cases/OpenValidationTest.ShowsMessageSendsNothingAndFailsBatch/WanZero.
INSTANTIATE_TEST_SUITE_P(Cases, OpenValidationTest, ::testing::ValuesIn(kInvalidCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A refused port's message is also left in glb_IgdMessage; the second refusal replaces the first.
TEST_F(PortCommandsTest, PortMessagesAreLeftInIgdMessage) {
    ui_.window.wanPort = "abc";
    Open();
    EXPECT_EQ(Text(kBadWan, "abc"), glb_IgdMessage);
    ui_.window.wanPort = "8000";
    ui_.window.lanPort = "0";
    Open();
    EXPECT_EQ(Text(kBadLan, "0"), glb_IgdMessage);
}

// In English the bad value follows the catalogued text after ": "; the
// Japanese texts keep their full-width joint (the cases above).
TEST_F(PortCommandsTest, EnglishMessagesNameTheBadValueAfterAColon) {
    // The catalogue is switched to English for the rest of this test.
    SetLanguage(Language::kEnglish);
    const std::pair<const char*, const char*> cases[] = {
        {"abc", "①The port number is not valid (1-65535): abc"},
        {"7000-7010", "Too many ports in ① (at most 10 at a time): 11"},
    };
    for (const auto& [wan, message] : cases) {
        ui_.messages.clear();
        ui_.window.wanPort = wan;
        ui_.window.lanPort = "";
        EXPECT_EQ(kCommandInvalid, Open());
        EXPECT_EQ(std::vector<std::string>{message}, ui_.messages);
    }
    ui_.messages.clear();
    ui_.window.wanPort = "8000";
    ui_.window.lanPort = "";
    glb_Settings.Set(key::kProtocol, "SCTP");
    EXPECT_EQ(kCommandInvalid, Open());
    EXPECT_EQ(std::vector<std::string>{"The protocol must be TCP or UDP: SCTP"}, ui_.messages);
}

// Ten ports are the most one command names; reversed and open-ended ranges
// keep their single-port meaning and count once.
TEST_F(PortCommandsTest, TenPortsStillOpenAndClose) {
    // This counts 8 + 1 + 1 = 10: "8005-8000" sends only 8005 and "7000-" only 7000. The space
    // after the comma is accepted.
    ui_.window.wanPort = "9001-9008, 8005-8000,7000-";
    EXPECT_EQ(kCommandDone, Open());
    EXPECT_EQ((std::vector<std::string>{"9001", "9002", "9003", "9004", "9005", "9006", "9007",
                                        "9008", "8005", "7000"}),
              Sent("AddPortMapping", "NewExternalPort"));
    // "9001-9010" is ten ports, the limit, so close accepts it too.
    ui_.window.wanPort = "9001-9010";
    EXPECT_EQ(kCommandDone, Close());
    EXPECT_EQ(10u, Sent("DeletePortMapping", "NewExternalPort").size());
}

// The command line's protocol in any letter case reaches the router in capitals.
TEST_F(PortCommandsTest, LowerCaseProtocolIsSentInCapitals) {
    // ApplyCommandLine must recognise either spelling. Open is given fields_, not fromLine, yet
    // the protocols sent follow the given ones, in capitals.
    for (const char* given : {"tcp", "Udp"}) {
        SCOPED_TRACE(given);
        MainFields fromLine;
        ApplyCommandLine({"/open", "8000", given}, fromLine);
        EXPECT_NE(kProtocolNone, fromLine.protocol);
        EXPECT_EQ(kCommandDone, Open());
    }
    EXPECT_EQ((std::vector<std::string>{"TCP", "UDP"}), Sent("AddPortMapping", "NewProtocol"));
}

TEST_F(PortCommandsTest, OpenSendsRangeWithDescriptionsAndReportsSuccess) {
    // Descriptions are comment, port and the protocol's first letter: "Sluice" + "8000" + "T".
    ui_.window.wanPort = "8000-8002";
    ui_.window.device = "uuid:abc";
    EXPECT_EQ(kCommandDone, Open());
    EXPECT_EQ((std::vector<std::string>{"8000", "8001", "8002"}),
              Sent("AddPortMapping", "NewExternalPort"));
    EXPECT_EQ((std::vector<std::string>{"8000", "8001", "8002"}),
              Sent("AddPortMapping", "NewInternalPort"));
    EXPECT_EQ((std::vector<std::string>{"Sluice8000T", "Sluice8001T", "Sluice8002T"}),
              Sent("AddPortMapping", "NewPortMappingDescription"));
    EXPECT_EQ((std::vector<std::string>(3, kLanAddress)),
              Sent("AddPortMapping", "NewInternalClient"));
    EXPECT_EQ(std::vector<std::string>{kOpened}, ui_.messages);
    EXPECT_EQ("8000-8002", ui_.window.lanPort);  // ③ filled from ① and shown
    // The device named in the window is saved to the settings by a successful open.
    EXPECT_STREQ("uuid:abc", glb_Settings.Get(key::kDevice));
    // The window is disabled once for the run and enabled again at its end.
    EXPECT_EQ(1, ui_.disableCount);
    EXPECT_TRUE(ui_.enabled);
    // The first status line shows ① as typed, the protocol and "Open...".
    EXPECT_EQ("8000-8002(TCP) Open...", ui_.statusLines.front());
    EXPECT_TRUE(ui_.exitCodes.empty());
}

TEST_F(PortCommandsTest, OpenUsesProtocolSettingAndLanList) {
    glb_Settings.Set(key::kProtocol, "UDP");
    ui_.window.wanPort = "8000-8003";
    // ③ has fewer ports than ① here, so it repeats: 9000, 9001, 9000, 9001. LanFewerItems is
    // refused because items are counted, not ports: "8000,8001" is two items against one. Here
    // "8000-8003" and "9000-9001" are one item each.
    ui_.window.lanPort = "9000-9001";
    ui_.window.comment = "Web";
    Open();
    EXPECT_EQ((std::vector<std::string>{"9000", "9001", "9000", "9001"}),
              Sent("AddPortMapping", "NewInternalPort"));
    EXPECT_EQ((std::vector<std::string>(4, "UDP")), Sent("AddPortMapping", "NewProtocol"));
    EXPECT_EQ("Web8003U", Sent("AddPortMapping", "NewPortMappingDescription").back());
}

TEST_F(PortCommandsTest, DebugCommentSwitchesTraceOn) {
    // "debug" turns tracing on and is still used as the description head.
    ui_.window.comment = "debug";
    Open();
    EXPECT_EQ(1, glb_DebugFlag);
    EXPECT_EQ(std::vector<std::string>{"debug8000T"},
              Sent("AddPortMapping", "NewPortMappingDescription"));
}

// The mapping is made, and the user learns why it may still not be reachable.
TEST_F(PortCommandsTest, OpenOnARouterWithoutAGlobalWanAddressSaysSo) {
    // A non-empty diagnosis is appended after a blank line; the mapping still counts as done.
    glb_WanDiagnosis = "explanation naming 100.64.0.5";
    EXPECT_EQ(kCommandDone, Open());
    EXPECT_EQ(std::vector<std::string>{std::string(kOpened) + "\r\n\r\n" + glb_WanDiagnosis},
              ui_.messages);
}

// A batch success shows nothing and exits with kExitBatchDone.
TEST_F(PortCommandsTest, BatchOpenEndsWithDoneAndNoMessage) {
    Batch();
    EXPECT_EQ(kCommandDone, Open());
    EXPECT_TRUE(ui_.messages.empty());
    EXPECT_EQ(std::vector<int>{kExitBatchDone}, ui_.exitCodes);
}

// The failure message is the head, the hint, then glb_IgdMessage, which names the action that
// failed.
TEST_F(PortCommandsTest, RefusedOpenShowsHintAndFailsBatch) {
    RouterRefuses();
    Batch();
    EXPECT_EQ(kCommandFailed, Open());
    ASSERT_EQ(1u, ui_.messages.size());
    EXPECT_EQ(
        "ポート開放に失敗しました\r\n\r\n⑪閉鎖を実行してから開放すると成功する事があります\r\n" +
            glb_IgdMessage,
        ui_.messages[0]);
    EXPECT_NE(std::string::npos, glb_IgdMessage.find("AddPortMapping"));
    EXPECT_EQ(std::vector<int>{kExitBatchFailed}, ui_.exitCodes);
}

// The first port is accepted and the second refused, so 8002 to 8005 are never sent.
TEST_F(PortCommandsTest, OpenStopsAtFirstRefusedPort) {
    igd_->QueueAnswer(IgdScenario::kNormal, "AddPortMapping", {});
    igd_->QueueAnswer(IgdScenario::kErrorStatus, "AddPortMapping", {});
    ui_.window.wanPort = "8000-8005";
    EXPECT_EQ(kCommandFailed, Open());
    EXPECT_EQ((std::vector<std::string>{"8000", "8001"}),
              Sent("AddPortMapping", "NewExternalPort"));
}

// The router checks only where this computer has a default gateway; without
// one the message says there is no route to a router and names the state of
// the interfaces, not that the device may be no router.
TEST_F(PortCommandsTest, NoRouterShowsRouterChecksOrTheMissingRouteAndFailsBatch) {
    // kNoRoute heads every case without a usable gateway. kCheckGateway follows only when some
    // interface is up.
    const char kNoRoute[] =
        "ルーターが見つかりません（下記を確認してください）\r\n"
        "このコンピューターにはルーターへの経路（デフォルトゲートウェイ）がありません\r\n";
    const char kCheckGateway[] =
        "ネットワークの設定かDHCPでデフォルトゲートウェイが設定されているか確認してください\r\n";
    // The renamed interface shows that each interface is listed under its own name.
    platform::AdapterAddress wifi = Adapter("10.0.0.5", "", 0);
    wifi.interfaceName = "wlan0";
    struct Case {
        const char* name;
        std::vector<platform::AdapterAddress> adapters;
        std::string reason;
    };
    const Case cases[] = {
        {"a gateway", {Adapter("192.168.0.10", "192.168.0.1", 1)}, kRouterNotFound},
        {"no interface up",
         {},
         std::string(kNoRoute) +
             "IPv4アドレスを持つ動作中のネットワークインターフェースがありません"
             "（ケーブル、Wi-Fi、DHCPを確認してください）\r\n"},
        {"interfaces without a gateway",
         {Adapter("192.168.0.10", "", 1), wifi},
         std::string(kNoRoute) +
             "動作中のインターフェース: eth 192.168.0.10(ゲートウェイなし), "
             "wlan0 10.0.0.5(ゲートウェイなし)\r\n" +
             kCheckGateway},
        {"an unusable gateway",
         {Adapter("192.168.0.10", "0.0.0.0", 1)},
         std::string(kNoRoute) +
             "動作中のインターフェース: eth 192.168.0.10(使えないゲートウェイ 0.0.0.0)\r\n" +
             kCheckGateway},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetAdaptersForTests(c.adapters, "");
        ui_.messages.clear();
        ui_.exitCodes.clear();
        glb_IgdState = -1;
        glb_IgdMessage = "no answer";
        Batch();
        EXPECT_EQ(kCommandFailed, Open());
        ASSERT_EQ(1u, ui_.messages.size());
        // Automatic mode then asks the PCP/NAT-PMP gateway; the test machine has none.
        EXPECT_EQ("ポート開放に失敗しました\r\n\r\n" + c.reason +
                      "\r\nno answer / PCP/NAT-PMPエラー(既定のゲートウェイがありません)",
                  ui_.messages[0]);
        EXPECT_EQ(std::vector<int>{kExitBatchFailed}, ui_.exitCodes);
    }
    // No case sends any action to the fake router.
    EXPECT_TRUE(igd_->ActionRequests().empty());
}

// MessageOff hides the router's refusal only: the status line still carries glb_IgdMessage, and a
// batch still exits failed.
TEST_F(PortCommandsTest, MessageOffHidesRouterFailuresButNotTheExitCode) {
    glb_Settings.Set(key::kMessageOff, "1");
    RouterRefuses();
    EXPECT_EQ(kCommandFailed, Open());
    EXPECT_TRUE(ui_.messages.empty());
    // The status line still tells what the router said.
    EXPECT_EQ(glb_IgdMessage, ui_.statusLines.back());
    EXPECT_NE(std::string::npos, glb_IgdMessage.find("UPnPエラー501 Action Failed: "));
    Batch();
    Open();
    EXPECT_TRUE(ui_.messages.empty());
    EXPECT_EQ(std::vector<int>{kExitBatchFailed}, ui_.exitCodes);
}

// The open and close shortcuts are written even though the router refuses. Names carry the port
// and the protocol's first letter, and the CP932 names are converted to UTF-8 paths.
TEST_F(PortCommandsTest, ShortcutPairIsMadeEvenWhenRouterRefuses) {
    RouterRefuses();
    ui_.window.makeShortcuts = true;
    Open();
    EXPECT_TRUE(scratch_.Exists(platform::Cp932ToUtf8("Desktop/ポート開放(8000T).desktop")));
    EXPECT_TRUE(scratch_.Exists(platform::Cp932ToUtf8("Desktop/ポート閉鎖(8000T).desktop")));
}

TEST_F(PortCommandsTest, CloseDeletesListAndReportsSuccess) {
    // "1-9,20" is ten ports, the most one command takes.
    ui_.window.wanPort = "1-9,20";
    ui_.window.lanIp = "";  // the close command does not look at ④
    EXPECT_EQ(kCommandDone, Close());
    EXPECT_EQ((std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9", "20"}),
              Sent("DeletePortMapping", "NewExternalPort"));
    EXPECT_EQ(std::vector<std::string>{kClosed}, ui_.messages);
    EXPECT_EQ("1-9,20(TCP) Close...", ui_.statusLines.front());
}

// The close failure message adds a hint that the port may already be closed. With MessageOff the
// second failure adds no message, so the count stays 1.
TEST_F(PortCommandsTest, CloseFailureAndBatchEnds) {
    igd_->AnswerActions(IgdScenario::kErrorStatus, "DeletePortMapping", {});
    EXPECT_EQ(kCommandFailed, Close());
    ASSERT_EQ(1u, ui_.messages.size());
    EXPECT_EQ(
        "ポート閉鎖に失敗しました\r\nすでに閉じられている可能性があります\r\n\r\n" + glb_IgdMessage,
        ui_.messages[0]);
    EXPECT_EQ(glb_IgdMessage, ui_.statusLines.back());
    glb_Settings.Set(key::kMessageOff, "1");
    Batch("/close");
    Close();
    EXPECT_EQ(1u, ui_.messages.size());
    EXPECT_EQ(std::vector<int>{kExitBatchFailed}, ui_.exitCodes);
}

TEST_F(PortCommandsTest, BatchCloseEndsWithDone) {
    Batch("/close_hide");
    EXPECT_EQ(kCommandDone, Close());
    EXPECT_TRUE(ui_.messages.empty());
    EXPECT_EQ(std::vector<int>{kExitBatchDone}, ui_.exitCodes);
}

// An empty ① is refused by close as well, even with MessageOff, and nothing is sent.
TEST_F(PortCommandsTest, CloseValidationShownWithMessageOffAndFailsBatch) {
    glb_Settings.Set(key::kMessageOff, "1");
    ui_.window.wanPort = "";
    Batch("/close");
    EXPECT_EQ(kCommandInvalid, Close());
    EXPECT_EQ(std::vector<std::string>{kWanPortInvalid}, ui_.messages);
    EXPECT_EQ(std::vector<int>{kExitBatchFailed}, ui_.exitCodes);
    EXPECT_TRUE(igd_->ActionRequests().empty());
}

}  // namespace
