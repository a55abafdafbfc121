#include "app/keeping/keep_command.h"

#include <vector>

#include "app/app_ui.h"
#include "app/ipv6_setting.h"
#include "app/keeping/event_lines.h"
#include "app/keeping/keeping.h"
#include "app/lan_address.h"
#include "portmap/pinhole_openings.h"
#include "app/commands/port_commands.h"
#include "app/commands/router_command.h"
#include "app/commands/router_protocol.h"
#include "app/settings_keys.h"
#include "foundation/settings.h"
#include "foundation/text_catalogue.h"
#include "foundation/trace.h"
#include "upnp/igd_session.h"
#include "upnp/port_mapping.h"

namespace {

// The input's error for the user; "" when the ports may be opened. The
// port lists are checked as the open command checks them.
std::string InputError(const MainFields& fields) {
    std::string error = OpenPortsError(fields);
    if (error.empty()) error = ProtocolError();
    if (!error.empty()) return error;
    if (fields.lanIp.empty()) return Tr(kLanIpInvalid);
    return LanAddressProblem(fields.lanIp);
}

void Fail(AppUi& ui, const std::string& message) {
    ui.ShowMessage(message);
    ui.ExitProcess(kExitBatchFailed);
}

// With 設定/IPv6 on, starts keeping the ports for this computer's global
// IPv6 address too. A family the line or the router does not offer is said
// once and left out; false when it failed.
bool StartIpv6Family(AppUi& ui) {
    if (ReadIpv6Setting(true) != Ipv6Setting::kOn) return true;
    portmap::Ipv6Report start = StartIpv6Keeping();
    if (start.outcome == portmap::FamilyOutcome::kNotOffered) WriteEventLine(start.text);
    if (start.outcome == portmap::FamilyOutcome::kFailed) ui.ShowMessage(start.text);
    return start.outcome != portmap::FamilyOutcome::kFailed;
}

// Opens every port, for each family kept; false (with every port it opened
// deleted again by the caller's stop) when one fails, that port's result in
// *failed. A gateway that turns out to offer no IPv6 is said once, and the
// ports stay IPv4 only.
bool OpenAll(AppUi& ui, const MainFields& fields, const std::string& protocol,
             const std::vector<PortPair>& pairs, portmap::MapResult* failed) {
    StartKeeping(ui, fields.addressMode);
    RouterCommandScope running(ui);
    if (!StartIpv6Family(ui)) return false;
    for (const PortPair& pair : pairs) {
        portmap::MappingRequest request;
        request.protocol = protocol;
        request.externalPort = static_cast<int>(pair.wanPort);
        request.lanPort = static_cast<int>(pair.lanPort);
        request.lanAddress = fields.lanIp;
        request.description = pair.description;
        portmap::MapResult& first = *failed;
        Keeper().Open(request, fields.addressMode != 0, &first);
        if (first.status != portmap::MapStatus::kOk) return false;
        if (Ipv6Keeper() == nullptr) continue;
        OpenIpv6(request, &first);
        if (first.status == portmap::MapStatus::kNotOffered) {
            WriteEventLine(StartIpv6Keeping().text);
        } else if (first.status != portmap::MapStatus::kOk) {
            return false;
        }
    }
    return true;
}

bool RouterReady(AppUi& ui) {
    RouterCommandScope running(ui);
    return portmap::KeepingWayReady(ChosenRouterProtocol());
}

void StartKeepRun(AppUi& ui, MainFields& fields) {
    ui.ReadFields(fields);
    if (fields.lanPort.empty()) fields.lanPort = fields.wanPort;
    std::string protocol = glb_Settings.Get(key::kProtocol);
    std::vector<PortPair> pairs =
        ExpandPortLists(fields.wanPort, protocol, fields.lanPort, fields.comment);
    std::string error = InputError(fields);
    if (!error.empty()) return Fail(ui, error);
    if (ReadIpv6Setting(true) == Ipv6Setting::kInvalid) return Fail(ui, Ipv6SettingInvalid());
    if (!RouterReady(ui)) return Fail(ui, RouterNotFoundText() + glb_IgdMessage);
    portmap::MapResult failed;
    failed.status = portmap::MapStatus::kOk;  // until a port's open fails
    if (OpenAll(ui, fields, protocol, pairs, &failed)) return;
    // The router did not answer before anything was open: the run ends
    // here, as it does when the search finds no router.
    bool noRouter = failed.status == portmap::MapStatus::kRouterLost && Keeper().HeldCount() == 0;
    std::string left = StopKeeping(ui);
    if (!left.empty())
        ui.ShowMessage(Tr("ルーターのポートを閉じられませんでした(Port=") + left + ")");
    else if (noRouter)
        ui.ShowMessage(Tr(kRouterNotFound) + failed.text);
    ui.ExitProcess(kExitBatchFailed);
}

}  // namespace

void KeepCommandTimer(AppUi& ui, MainFields& fields) {
    ui.HideMainWindow();
    if (Keeping()) {
        KeepingTick(ui);
        return;
    }
    ui.StopTimer(kTimerKeep);
    Trace("KeepCommandTimer() start");
    StartKeepRun(ui, fields);
}

void EndKeepRun(AppUi& ui) {
    Trace("EndKeepRun()");
    std::string left = StopKeeping(ui);
    if (left.empty()) {
        ui.ExitProcess(kExitBatchDone);
        return;
    }
    ui.ShowMessage(Tr("ルーターのポートを閉じられませんでした(Port=") + left + ")");
    ui.ExitProcess(kExitBatchFailed);
}
