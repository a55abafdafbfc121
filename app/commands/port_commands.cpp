#include "app/commands/port_commands.h"

#include "app/adapter_scan.h"
#include "app/app_ui.h"
#include "app/command_line.h"
#include "app/commands/no_route_text.h"
#include "portmap/ipv6_openings.h"
#include "app/ipv6_setting.h"
#include "app/lan_address.h"
#include "portmap/pinhole_openings.h"
#include "app/commands/router_command.h"
#include "app/commands/router_protocol.h"
#include "app/settings_keys.h"
#include "app/shortcuts.h"
#include "foundation/ip_protocol.h"
#include "foundation/port_list.h"
#include "foundation/settings.h"
#include "foundation/text_catalogue.h"
#include "foundation/trace.h"
#include "portmap/gateway_mapping.h"
#include "upnp/igd_session.h"
#include "upnp/port_mapping.h"

const char* const kWanPortInvalid = TrKey("①ポート番号を設定してください(1-65535)");
const char* const kLanPortInvalid = TrKey("③ポート番号を設定してください(1-65535)");
const char* const kLanIpInvalid = TrKey("④LAN IPが無効です");
const char* const kProtocolInvalid = TrKey("プロトコルは TCP か UDP を指定してください：%s");
const char* const kRouterNotFound = TrKey(
    "ルーターが見つかりません（下記を確認してください）\r\n"
    "確認１：その機械は本当にルーターですか？\r\n"
    "確認２：UPnP機能が無効になっていませんか？\r\n");

namespace {

const char* const kOpenFailed = TrKey("ポート開放に失敗しました\r\n\r\n");
const char* const kCloseFirstHint = TrKey("⑪閉鎖を実行してから開放すると成功する事があります");
const char* const kOpened = TrKey("ルーターのポートを開放しました\r\n\r\n(FWの設定は別途必要！)");
const char* const kCloseFailed =
    TrKey("ポート閉鎖に失敗しました\r\nすでに閉じられている可能性があります\r\n\r\n");
const char* const kClosed = TrKey("ルーターのポート閉鎖しました");
const char* const kOpenedBoth = TrKey("ルーターのポートを開放しました\r\n\r\n");
const char* const kClosedBoth = TrKey("ルーターのポートを閉鎖しました\r\n\r\n");

// AddPortMapping's answer when the router refused a port.
constexpr int kRouterRefused = -2;

bool MessagesOff() {
    return glb_Settings.GetInt(key::kMessageOff) != 0;
}

// Reads the fields, fills an empty ③ from ① and stores the device designation
// for the router session.
void ReadRequest(AppUi& ui, MainFields& fields) {
    ui.ReadFields(fields);
    if (fields.lanPort.empty()) fields.lanPort = fields.wanPort;
    ui.ShowFields(fields);
    glb_Settings.Set(key::kDevice, fields.device);
}

// A validation message, shown even when failure messages are off; a batch
// run has nothing left to do and ends.
CommandOutcome Invalid(AppUi& ui, const std::string& message) {
    ui.ShowMessage(message);
    EndBatchRun(ui, false);
    return kCommandInvalid;
}

// What is wrong with the port list of field mark ("①" or "③"); "" when
// nothing is. An empty field keeps the old request to fill it in.
std::string PortListError(const std::string& ports, const char* mark, const char* emptyField) {
    if (ports.empty()) return Tr(emptyField);
    PortListCheck check = CheckPortList(ports);
    switch (check.fault) {
        case PortListFault::kEmptyItem:
            return mark + std::string(Tr("ポート番号に空の項目があります")) + "(" + ports + ")";
        case PortListFault::kBadPort:
            return mark + FillIn(Tr("ポート番号が無効です(1-65535)：%s"), check.badItem);
        case PortListFault::kNone:
            break;
    }
    if (mark == std::string("①") && check.count > kPortsPerCommand) {
        return FillIn(Tr("①ポートが多すぎます(一度に10個まで)：%s個"), std::to_string(check.count));
    }
    return std::string();
}

std::string WanListError(const MainFields& fields) {
    return PortListError(fields.wanPort, "①", kWanPortInvalid);
}


// The open command's validation; "" when the request may go to the router.
// Nothing is sent for a request the router would map otherwise than asked.
std::string OpenInputError(const MainFields& fields) {
    std::string error = OpenPortsError(fields);
    return error.empty() ? ProtocolError() : error;
}

std::string CloseInputError(const MainFields& fields) {
    std::string error = WanListError(fields);
    return error.empty() ? ProtocolError() : error;
}

// The LAN address check comes after the ports; its text stays off the status line.
std::string LanAddressError(const MainFields& fields) {
    if (fields.lanIp.empty()) return Tr(kLanIpInvalid);
    return LanAddressProblem(fields.lanIp);
}

int AskRouterToOpen(AppUi& ui, const MainFields& fields, portmap::Way* used) {
    RouterCommandScope running(ui);
    Trace("CSluiceDlg::OnButton1() AddPortMapping() C");
    portmap::PortsToOpen ports{fields.wanPort, glb_Settings.Get(key::kProtocol), fields.lanPort,
                               fields.lanIp, fields.comment};
    int result = portmap::OpenPorts(SettingsRoute(), ports, used);
    Trace("CSluiceDlg::OnButton1() AddPortMapping() CE");
    return result;
}

int AskRouterToClose(AppUi& ui, const MainFields& fields, portmap::Way* used) {
    RouterCommandScope running(ui);
    return portmap::ClosePorts(SettingsRoute(), fields.wanPort, glb_Settings.Get(key::kProtocol),
                               used);
}

// A success through PCP/NAT-PMP names the way and the granted lifetime on the
// status line and, when asked, in the message; UPnP's texts stay as they were.
void ReportGatewaySuccess(AppUi& ui, portmap::Way used, std::string* message) {
    if (used != portmap::Way::kGateway) return;
    std::string said = std::string(portmap::WayName(used)) + ": " + glb_IgdMessage;
    ui.SetStatusLine(said);
    *message += "\r\n\r\n" + said;
}

// The router's explained error stays on the status line, also when the
// message boxes are off.
void ReportOpenFailure(AppUi& ui, int result) {
    ui.SetStatusLine(glb_IgdMessage);
    if (!MessagesOff()) {
        std::string reason = result == kRouterRefused
                                 ? std::string(Tr(kCloseFirstHint)) + "\r\n" + glb_IgdMessage
                                 : RouterMissingText();
        ui.ShowMessage(Tr(kOpenFailed) + reason);
    }
    Trace("CSluiceDlg::OnButton1() Error End", glb_IgdMessage);
}

std::string Ipv4Line(int result, const char* done, const char* failed) {
    return std::string("IPv4: ") + (result == 0 ? Tr(done) : Tr(failed)) + " " + glb_IgdMessage;
}

// Both families' results on the status line and, unless messages are off, in
// a message (on the console in a run without a display); a batch run ends.
CommandOutcome ReportBothFamilies(AppUi& ui, const std::string& ipv4, const portmap::Ipv6Report& ipv6,
                                  bool succeeded, const char* doneTitle, const char* failedTitle) {
    std::string summary = ipv4 + "\r\n" + ipv6.text;
    std::string line = summary;
    for (size_t at; (at = line.find("\r\n")) != std::string::npos;) line.replace(at, 2, " / ");
    ui.SetStatusLine(line);
    Trace("Both families", line);
    if (!MessagesOff()) {
        ui.ShowMessage(std::string(Tr(succeeded ? doneTitle : failedTitle)) + summary);
    }
    EndBatchRun(ui, succeeded);
    return succeeded ? kCommandDone : kCommandFailed;
}

CommandOutcome FinishDualOpen(AppUi& ui, const MainFields& fields, int result, portmap::Way used) {
    portmap::Ipv6Report ipv6;
    {
        RouterCommandScope running(ui);
        ipv6 = portmap::OpenIpv6Ports(SettingsRoute(), used, fields.lanPort,
                                      glb_Settings.Get(key::kProtocol),
                                      portmap::kOneShotPinholeLease);
    }
    std::string ipv4 =
        Ipv4Line(result, TrKey("ポートを開放しました"), TrKey("ポート開放に失敗しました"));
    bool succeeded = result == 0 && ipv6.outcome != portmap::FamilyOutcome::kFailed;
    return ReportBothFamilies(ui, ipv4, ipv6, succeeded, kOpenedBoth, kOpenFailed);
}

CommandOutcome FinishDualClose(AppUi& ui, const MainFields& fields, int result,
                               portmap::Way used) {
    portmap::Ipv6Report ipv6;
    {
        RouterCommandScope running(ui);
        ipv6 = portmap::CloseIpv6Ports(used, fields.lanPort, glb_Settings.Get(key::kProtocol));
    }
    std::string ipv4 =
        Ipv4Line(result, TrKey("ポートを閉鎖しました"), TrKey("ポート閉鎖に失敗しました"));
    bool succeeded = result == 0 && ipv6.outcome != portmap::FamilyOutcome::kFailed;
    return ReportBothFamilies(ui, ipv4, ipv6, succeeded, kClosedBoth, kCloseFailed);
}

}  // namespace

std::string ProtocolError() {
    // Routers are sent the setting's own spelling: upper case only.
    std::string protocol = glb_Settings.Get(key::kProtocol);
    std::optional<IpProtocol> read = ParseIpProtocol(protocol);
    if (read && protocol == IpProtocolName(*read)) return std::string();
    return FillIn(Tr(kProtocolInvalid), protocol);
}

std::string OpenPortsError(const MainFields& fields) {
    std::string error = WanListError(fields);
    if (error.empty()) error = PortListError(fields.lanPort, "③", kLanPortInvalid);
    if (!error.empty()) return error;
    // Each item of ① is mapped to the item of ③ in its place: one missing
    // would send port 0.
    if (CheckPortList(fields.lanPort).ranges.size() < CheckPortList(fields.wanPort).ranges.size()) {
        return std::string(Tr("③ポート番号の項目が①より少なくなっています")) + "(" +
               fields.lanPort + ")";
    }
    return std::string();
}

std::string RouterMissingText() {
    // A router that was found but named no WAN address says so itself; a
    // PCP/NAT-PMP attempt after it may have added its own failure behind.
    if (!glb_WanDiagnosis.empty() &&
        glb_IgdMessage.compare(0, glb_WanDiagnosis.size(), glb_WanDiagnosis) == 0) {
        return glb_IgdMessage;
    }
    // A router that answered the search and then failed is no missing router.
    if (SessionDeviceAnswered()) {
        return FillIn(Tr("ルーター(%s)は検索に応答しましたが、その後の問い合わせに失敗しました"),
                      SessionDeviceName()) +
               "\r\n" + glb_IgdMessage;
    }
    return RouterNotFoundText() + "\r\n" + glb_IgdMessage;
}

std::string RouterNotFoundText() {
    // With no default gateway the router checks would send the user to the
    // wrong place: the computer itself has no way to a router.
    std::string noRoute = NoRouteText(ScannedAdapters());
    return noRoute.empty() ? std::string(Tr(kRouterNotFound)) : noRoute;
}

void EndBatchRun(AppUi& ui, bool succeeded) {
    if (IsBatchRun()) ui.ExitProcess(succeeded ? kExitBatchDone : kExitBatchFailed);
}

CommandOutcome OpenCommand(AppUi& ui, MainFields& fields) {
    ReadRequest(ui, fields);
    if (fields.comment == "debug") glb_DebugFlag = 1;
    Trace("CSluiceDlg::OnButton1() S1");
    std::string error = OpenInputError(fields);
    Ipv6Setting ipv6 = ReadIpv6Setting(false);
    if (error.empty() && ipv6 == Ipv6Setting::kInvalid) error = Ipv6SettingInvalid();
    if (!error.empty()) {
        glb_IgdMessage = error;
        return Invalid(ui, error);
    }
    error = LanAddressError(fields);
    if (!error.empty()) return Invalid(ui, error);
    Trace("CSluiceDlg::OnButton1() S2");
    if (fields.makeShortcuts) {
        Trace("CSluiceDlg::OnButton1() CreateShortCut() C");
        CreatePortShortcuts(fields.wanPort, fields.lanPort,
                            [&ui](const std::string& message) { ui.ShowMessage(message); });
    }
    portmap::Way used = portmap::Way::kNone;
    int result = AskRouterToOpen(ui, fields, &used);
    if (ipv6 == Ipv6Setting::kOn) return FinishDualOpen(ui, fields, result, used);
    if (result != 0) {
        ReportOpenFailure(ui, result);
        EndBatchRun(ui, false);
        return kCommandFailed;
    }
    Trace("CSluiceDlg::OnButton1() Nomal End", glb_IgdMessage);
    std::string opened = Tr(kOpened);
    ReportGatewaySuccess(ui, used, &opened);
    if (IsBatchRun()) {
        EndBatchRun(ui, true);
    } else if (glb_WanDiagnosis.empty()) {
        ui.ShowMessage(opened);
    } else {
        ui.ShowMessage(opened + "\r\n\r\n" + glb_WanDiagnosis);
    }
    return kCommandDone;
}

CommandOutcome CloseCommand(AppUi& ui, MainFields& fields) {
    ReadRequest(ui, fields);
    std::string error = CloseInputError(fields);
    if (!error.empty()) {
        glb_IgdMessage = error;
        return Invalid(ui, error);
    }
    Ipv6Setting ipv6 = ReadIpv6Setting(false);
    if (ipv6 == Ipv6Setting::kInvalid) return Invalid(ui, Ipv6SettingInvalid());
    portmap::Way used = portmap::Way::kNone;
    int result = AskRouterToClose(ui, fields, &used);
    if (ipv6 == Ipv6Setting::kOn) return FinishDualClose(ui, fields, result, used);
    if (result != 0) {
        ui.SetStatusLine(glb_IgdMessage);
        if (!MessagesOff()) ui.ShowMessage(Tr(kCloseFailed) + glb_IgdMessage);
        EndBatchRun(ui, false);
        return kCommandFailed;
    }
    std::string closed = Tr(kClosed);
    ReportGatewaySuccess(ui, used, &closed);
    if (IsBatchRun()) {
        EndBatchRun(ui, true);
    } else {
        ui.ShowMessage(closed);
    }
    return kCommandDone;
}
