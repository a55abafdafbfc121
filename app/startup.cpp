/*
 * Prepares shared state and the main window's fields before a run: it loads settings and the
 * test-server list, resets UPnP, proxy and report state, fills the fields from settings and the
 * command line, decides the run kind, chooses the LAN address and gateway, and writes router,
 * name-resolution and proxy findings. In PrepareMainWindow the command line comes after the
 * defaults so it overrides them, and the run kind is known before WriteNameResolution so
 * unattended runs skip the slow probe. The fields are shown once before that probe and again after
 * it. glb_SystemProxyFlag holds the system proxy's enabled flag for other code.
 */
#include "app/startup.h"

#include "app/adapter_scan.h"
#include "app/app_ui.h"
#include "app/lan_address.h"
#include "app/main_ui.h"
#include "app/commands/report_items.h"
#include "app/settings_keys.h"
#include "foundation/environment.h"
#include "foundation/mbs.h"
#include "foundation/settings.h"
#include "foundation/text_catalogue.h"
#include "foundation/trace.h"
#include "net/proxy.h"
#include "porttest/probe_server_list.h"
#include "upnp/igd_session.h"
#include "upnp/local_address.h"

int glb_SystemProxyFlag = 0;

namespace {

const char* const kBrokenNetwork = TrKey("127..ネットワークが異常");

void LoadSettings() {
    // Defaults are registered before the file loads, so keys the file lacks still have values; the
    // language then follows the loaded setting.
    RegisterSettingDefaults();
    LoadIni(SharedEnvironment().GetEnum(kSettingsFileEntry), glb_Settings, 0);
    UseLanguageSetting(glb_Settings.Get(key::kLanguage));
}

int ReadProxyFlag() {
    std::string address;
    int enabled = 0;
    // Only the enabled flag is kept; the proxy address is discarded.
    GetSystemProxy(&address, &enabled);
    return enabled;
}

void SetFieldDefaults(MainFields& fields) {
    fields.wanPort = glb_Settings.Get(key::kPreviousPort);
    fields.lanPort.clear();
    fields.lanIp.clear();
    fields.comment = glb_Settings.Get(key::kComment);
    // The field's placeholder text and the shared WAN address are reset together, so neither shows
    // a value from before.
    fields.wanIp = Tr("未取得");
    glb_WanIP.clear();
    fields.makeShortcuts = false;
    fields.device = glb_Settings.Get(key::kDevice);
}

void ChooseAddress(MainFields& fields) {
    fields.lanIp = ChooseLanAddress(fields.lanIp);
    fields.addressMode = glb_Settings.GetInt(key::kAddressMode);
    if (glb_GateWy.empty() || glb_GateWy[0] == '0') {
        std::string guess = GuessGateway(fields.lanIp);
        if (!guess.empty()) glb_GateWy = guess;
    }
}

void WriteRouterInfo(MainFields& fields) {
    // A private LAN address is taken as the sign that a router is present.
    if (ClassifyAddress(fields.lanIp) == kAddressPrivate) {
        fields.info = Tr("ルーターが存在します(") + glb_GateWy + ")";
    } else {
        fields.info = Tr("ルーターが存在しません？");
    }
}

// The name-resolution probe costs up to 5 s without a name server; a run that
// ends unattended never shows its result, so it goes without.
void WriteNameResolution(MainFields& fields, bool probe) {
    // Loopback as the chosen LAN address is reported both in the info field and as the firewall
    // report item, and the probe is skipped.
    if (fields.lanIp == "127.0.0.1") {
        fields.info = Tr(kBrokenNetwork);
        SetReportItem(kReportFirewall, Tr(kBrokenNetwork));
    } else if (probe) {
        SetReportItem(kReportFirewall, CheckFW() == 0 ? Tr("DNS参照OK")
                                                      : Tr("DNS参照エラー(FWがsluiceをブロック)"));
    }
}

void WriteProxyStatus() {
    glb_SystemProxyFlag = ReadProxyFlag();
    SetReportItem(kReportProxy, glb_SystemProxyFlag != 0 ? Tr("ProxyEnable = True(Proxy経由)")
                                                         : "ProxyEnable = False");
}

}  // namespace

std::string GuessGateway(const std::string& lanIp) {
    int dot = MbsFindLast(lanIp.c_str(), ".");
    if (dot < 0) return std::string();
    return lanIp.substr(0, dot) + ".1";
}

bool EndsUnattended(RunKind kind) {
    // These kinds finish without the user: setup ends right away and the others run on a timer.
    return kind == RunKind::kSetup || kind == RunKind::kOpen || kind == RunKind::kClose ||
           kind == RunKind::kCloseAll || kind == RunKind::kList || kind == RunKind::kPortTest ||
           kind == RunKind::kKeep;
}

RunKind PrepareMainWindow(AppUi& ui, MainFields& fields, const std::vector<std::string>& args,
                          bool offerFirstRun) {
    glb_DebugFlag = 0;
    SetMainUi(&ui);
    LoadSettings();
    LoadTestServerList();
    fields.transportMode = glb_Settings.GetInt(key::kTransportMode);
    fields.addressMode = glb_Settings.GetInt(key::kAddressMode);
    SetProtocolFromText(glb_Settings.Get(key::kProtocol), fields);
    glb_IgdState = 0;
    glb_IgdMessage.clear();
    glb_SystemProxyFlag = ReadProxyFlag();
    glb_SwitchText.clear();
    ClearReportItems();
    SetFieldDefaults(fields);
    // Applied after SetFieldDefaults so arguments override the stored values.
    ApplyCommandLine(args, fields);
    // The run kind is decided before the address choice and the name-resolution step, which needs
    // it.
    RunKind kind = ChooseRun(offerFirstRun);
    ChooseAddress(fields);
    WriteRouterInfo(fields);
    ui.ShowFields(fields);
    WriteNameResolution(fields, !EndsUnattended(kind));
    WriteProxyStatus();
    ui.ShowFields(fields);
    return kind;
}

void ResetStartupForTests() {
    glb_SystemProxyFlag = 0;
}
