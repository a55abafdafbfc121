/*
 * Carries out the diagnosis buttons: the router's WAN address, copying it with the port to the
 * clipboard, the router's web page, and the device search. Router calls and the Internet fetch
 * each run inside a RouterCommandScope. The commands share state through router-session globals.
 * WanIpCommand looks for the router only while glb_IgdState is 0, and treats -1 as no router.
 * CopyCommand builds on WanIpCommand and, when the address is not global, falls back to
 * ExternalAddressFromInternet, which reads the page at echoUrl.
 */
#include "app/commands/diagnosis_commands.h"

#include "app/adapter_scan.h"
#include "app/app_ui.h"
#include "app/commands/port_commands.h"
#include "app/commands/router_command.h"
#include "app/settings_keys.h"
#include "foundation/memfile.h"
#include "foundation/settings.h"
#include "foundation/text_catalogue.h"
#include "net/http_request.h"
#include "upnp/igd_session.h"
#include "upnp/local_address.h"

const char kAddressEchoUrl[] = "http://checkip.dyndns.org/";
const char* const kDeviceSearchNote = TrKey(
    "複数機器が表示される場合、uuidを⑭に指定することによってポート開放できる可能性があります。");

namespace {

const char* const kWanIpError = TrKey("WANアドレス取得エラー\r\n\r\n");
const char* const kAskInternet = TrKey(
    "ルーターからグローバルIPアドレスが取得できません。\r\nインターネットより取得してきますか？");
const char* const kAskTitle = TrKey("確認");
const char* const kSearchNotice =
    TrKey("機器を検索します。OKを押してから、\r\n１０秒ぐらいかかります（※固まります）");
const char kEchoMarker[] = "Current IP Address: ";
constexpr int kEchoLimitMs = 5000;
constexpr size_t kMaxAddressLength = 20;

// Kept in a variable so SetAddressEchoUrlForTests can redirect the fetch and
// ResetDiagnosisCommandsForTests can restore it.
std::string echoUrl = kAddressEchoUrl;

// The address after the marker, up to the next "<"; "" when it is missing or too long.
std::string AddressInEchoPage(const std::string& page) {
    size_t marker = page.find(kEchoMarker);
    if (marker == std::string::npos) return "";
    // sizeof counts the terminating zero, so subtracting 1 gives the marker's length.
    size_t start = marker + sizeof(kEchoMarker) - 1;
    std::string address = page.substr(start, page.find('<', start) - start);
    if (address.empty() || address.size() > kMaxAddressLength) return "";
    return address;
}

// _INI_GETIP_NET 9 asks first; the first Yes stops the asking.
bool InternetFetchAllowed(AppUi& ui) {
    // Any value other than 9 allows the fetch without asking. A Yes stores "1" so later fetches
    // don't ask; a No leaves 9, so the question comes back next time.
    if (glb_Settings.GetInt(key::kAskWanFetch) != 9) return true;
    if (!ui.AskYesNo(Tr(kAskInternet), Tr(kAskTitle))) return false;
    glb_Settings.Set(key::kAskWanFetch, "1");
    return true;
}

void ShowDevice(AppUi& ui, MainFields& fields, const std::string& device) {
    fields.device = device;
    glb_Settings.Set(key::kDevice, device);
    ui.ShowFields(fields);
}

// The router waits, each with the main window disabled.
void FindRouter(AppUi& ui) {
    RouterCommandScope running(ui);
    UPnpInit();
}

std::string AskInternetForAddress(AppUi& ui) {
    RouterCommandScope running(ui);
    return ExternalAddressFromInternet();
}

void ListDevices(AppUi& ui) {
    RouterCommandScope running(ui);
    SearchDevices();
}

}  // namespace

void WanIpCommand(AppUi& ui, MainFields& fields) {
    ui.ReadFields(fields);
    glb_Settings.Set(key::kDevice, fields.device);
    // The router is looked for only when no earlier lookup ran; the state afterwards decides
    // between the address and the error.
    if (glb_IgdState == 0) FindRouter(ui);
    if (glb_IgdState != -1) {
        fields.wanIp = glb_WanIP;
        ui.ShowFields(fields);
    } else if (glb_Settings.GetInt(key::kMessageOff) == 0) {
        ui.ShowMessage(Tr(kWanIpError) + RouterMissingText());
    }
}

void CopyCommand(AppUi& ui, MainFields& fields) {
    WanIpCommand(ui, fields);
    // The address from WanIpCommand may be missing, stale or private; anything not classified as
    // global leads to the Internet question. A No copies nothing.
    if (ClassifyAddress(fields.wanIp) != kAddressGlobal) {
        if (!InternetFetchAllowed(ui)) return;
        glb_WanIP = AskInternetForAddress(ui);
        fields.wanIp = glb_WanIP;
        ui.ShowFields(fields);
    }
    ui.CopyToClipboard(glb_WanIP + ":" + fields.wanPort);
}

void RouterPageCommand(AppUi& ui) {
    if (!glb_GateWy.empty()) ui.OpenUrl("http://" + glb_GateWy + "/");
}

void DeviceSearchCommand(AppUi& ui, MainFields& fields) {
    ui.ReadFields(fields);
    // glb_IgdState is set to 0 both before and after the search, so the next router command looks
    // for the router again, now with whatever device the window chose.
    glb_IgdState = 0;
    ShowDevice(ui, fields, "");
    glb_DeviceListText.clear();
    glb_ChosenDevice.clear();
    ui.ShowMessage(Tr(kSearchNotice));
    ListDevices(ui);
    ui.ShowDeviceSearchWindow(glb_DeviceListText);
    glb_IgdState = 0;
    // If glb_ChosenDevice, cleared before the search, is still empty after the window, the device
    // stays "" as ShowDevice left it above.
    if (!glb_ChosenDevice.empty()) ShowDevice(ui, fields, glb_ChosenDevice);
}

std::string ExternalAddressFromInternet() {
    // The body is closed on every path. Any status other than 200 leaves the address "". The page
    // is read by its length, so it need not be zero-terminated.
    MemFile* body = MemOpen("0", "mw");
    std::string address;
    if (HttpRequest(echoUrl.c_str(), body, 0, kEchoLimitMs) == 200) {
        address = AddressInEchoPage(std::string(MemData(body), MemLength(body)));
    }
    MemClose(body);
    return address;
}

void SetAddressEchoUrlForTests(const std::string& url) {
    echoUrl = url;
}

void ResetDiagnosisCommandsForTests() {
    echoUrl = kAddressEchoUrl;
}
