/*
 * RouterInfoCommand reads the main fields and starts UPnP if it has not been tried yet. It then
 * fills the report items in order (gateway, WAN, LAN, OS, line verdict) before opening the window
 * and refreshing the status line. DescribeWan's notes win over DescribeLan's success notes,
 * because DescribeLan writes those only while note 1 is empty; a public LAN address overwrites
 * both. FirstRunPrompt sets PORT_AUTO_TEST around the command, so RouterInfo starts the TCP test
 * on its own.
 */
#include "app/commands/router_info_command.h"

#include "app/adapter_scan.h"
#include "app/app_ui.h"
#include "app/commands/port_test_status.h"
#include "app/commands/report_items.h"
#include "app/commands/router_command.h"
#include "app/commands/router_info.h"
#include "app/settings_keys.h"
#include "app/sluice_app.h"
#include "foundation/environment.h"
#include "foundation/settings.h"
#include "foundation/sysinfo.h"
#include "foundation/text_catalogue.h"
#include "net/own_ipv6_address.h"
#include "porttest/port_open_check.h"
#include "upnp/device_description.h"
#include "upnp/igd_session.h"
#include "upnp/local_address.h"
#include "upnp/wan_address.h"

namespace {

constexpr char kAutoTestEntry[] = "PORT_AUTO_TEST";
constexpr size_t kShownPrefix = 5;
const char* const kUnknownModel = TrKey("？？？（調べて編集してください）");
const char* const kFirstRunQuestion = TrKey(
    "初回起動です。\r\n動作テスト（ポート開放テスト）を行いますか？\r\n(動作テスト実行を推奨！)");
const char* const kQuestionTitle = TrKey("確認");

std::string ShownAddress(const std::string& address) {
    return ClassifyAddress(address) == kAddressPrivate ? PrivateAddress(address)
                                                       : MaskedAddress(address);
}

void SetNotes(const char* first, const char* second) {
    SetReportItem(kReportNote1, first);
    SetReportItem(kReportNote2, second);
}

void DescribeWan(AppUi& ui, MainFields& fields) {
    // State -1 is reported as a router without UPnP or no router at all: the three model items get
    // the placeholder text, and the notes ask the user to check the firewalls and UPnP.
    if (glb_IgdState == -1) {
        SetReportItem(kReportWan, Tr("UPnP非対応ルーター or ルーターなし"));
        for (const char* label : {kReportManufacturer, kReportModelName, kReportModelNumber}) {
            SetReportItem(label, Tr(kUnknownModel));
        }
        SetNotes(Tr("確認１：XPFW／市販FW 両方無効でも同じ状況？"),
                 Tr("確認２：UPnP機能が無効になっていませんか？"));
    } else {
        SetReportItem(kReportManufacturer, glb_Manufacturer);
        SetReportItem(kReportModelName, glb_ModelName);
        SetReportItem(kReportModelNumber, glb_ModelNumber);
        fields.wanIp = glb_WanIP;
        // A private WAN address gets the double-router notes; since note 1 is then set,
        // DescribeLan keeps them.
        if (ClassifyAddress(glb_WanIP) == kAddressPrivate) {
            SetReportItem(kReportWan, PrivateAddress(glb_WanIP));
            SetNotes(Tr("二重ルーターか、グローバルアドレスが付与されていません"),
                     Tr("⑮で改善する場合があります"));
        } else {
            SetReportItem(kReportWan, MaskedAddress(glb_WanIP));
        }
    }
    ui.ShowFields(fields);
}

void DescribeLan(const std::string& lanIp) {
    if (ClassifyAddress(lanIp) == kAddressPrivate) {
        SetReportItem(kReportLan, PrivateAddress(lanIp));
        // The "should succeed" notes are written only when nothing above has set note 1.
        if (ReportItem(kReportNote1).empty()) {
            SetNotes(Tr("開放成功するはずです"), Tr("sluiceでエラーの場合、掲示板まで♪"));
        }
    } else {
        SetReportItem(kReportLan, MaskedAddress(lanIp));
        SetNotes(Tr("ルーターが存在しないと思われます"),
                 Tr("ファイアウォールの設定を確認しましょう"));
    }
}

// The last port-open test's verdict when one was made in this process,
// else what the router's WAN address alone tells.
void DescribeLine() {
    LineVerdict verdict = glb_LineVerdict;
    if (verdict.kind == LineKind::kUnknown) {
        LineFacts facts;
        // The router counts as having answered when the IGD state is 1 or when it answered with an
        // empty WAN address; in that case "" is passed instead of glb_WanIP.
        facts.routerAnswered = glb_IgdState == 1 || glb_WanIPEmptyAnswer;
        facts.wanAddress = glb_WanIPEmptyAnswer ? std::string() : glb_WanIP;
        facts.globalIpv6 = HoldsGlobalIpv6Address();
        verdict = JudgeLine(facts);
    }
    std::string text = std::string(LineWord(verdict.kind)) + " " + LineVerdictExplanation(verdict);
    // Only an undecided verdict points the user to the ⑲ test.
    if (verdict.kind == LineKind::kUnknown) {
        text += Tr("⑲のポート開放テストで詳しく調べられます。");
    }
    SetReportItem(kReportLine, text);
}

void SetAutoTest(const char* value) {
    // SharedEnvironment() runs for its effect alone, before glb_Environment is written.
    SharedEnvironment();
    glb_Environment.Set(kAutoTestEntry, value);
}

}  // namespace

std::string MaskedAddress(const std::string& address) {
    return Tr("グローバル　アドレス(") + address.substr(0, kShownPrefix) + "xxx)";
}

std::string PrivateAddress(const std::string& address) {
    return Tr("プライベートアドレス(") + address + ")";
}

void RouterInfoCommand(AppUi& ui, MainFields& fields) {
    ui.ReadFields(fields);
    glb_Settings.Set(key::kDevice, fields.device);
    std::string lanAddress = fields.lanIp;
    // Only in state 0 does the command start UPnP itself. The scope ends at the brace, so the main
    // window is disabled just for UPnPInit.
    if (glb_IgdState == 0) {
        RouterCommandScope running(ui);
        UPnpInit();
    }
    SetReportItem(kReportGateway, ShownAddress(glb_GateWy));
    DescribeWan(ui, fields);
    DescribeLan(fields.lanIp);
    SetReportItem(kReportOs, GetOSName());
    DescribeLine();
    RouterInfo window(lanAddress);
    ui.ShowRouterInfoWindow(window);
    // Uses glb_WanIP as UPnP left it and the LAN address read at the start of the command.
    ui.SetStatusLine(PortTestStatusText(glb_WanIP, lanAddress));
}

void FirstRunPrompt(AppUi& ui, MainFields& fields) {
    ui.StopTimer(kTimerFirstRun);
    // Reset to 0 (not run) before asking; a test run from the window then stores its own verdict
    // over it.
    glb_Settings.Set(key::kSetupTest, "0");
    if (ui.AskYesNo(Tr(kFirstRunQuestion), Tr(kQuestionTitle))) {
        // The flag is 1 only for the duration of the command, and is set back to 0 right after it.
        SetAutoTest("1");
        RouterInfoCommand(ui, fields);
        SetAutoTest("0");
    }
    // Forced save, whatever the answer, so the SetupTest value written above is kept.
    SaveIni(SharedEnvironment().GetEnum(kSettingsFileEntry), glb_Settings, kIniForce);
}
