#include "app/commands/port_map_command.h"

#include "app/adapter_scan.h"
#include "app/app_ui.h"
#include "app/command_line.h"
#include "portmap/ipv6_openings.h"
#include "portmap/pinhole_openings.h"
#include "app/commands/port_commands.h"
#include "app/commands/port_map_list.h"
#include "app/commands/router_command.h"
#include "app/commands/router_protocol.h"
#include "app/ipv6_setting.h"
#include "app/settings_keys.h"
#include "foundation/settings.h"
#include "foundation/text_catalogue.h"
#include "platform/system.h"
#include "portmap/gateway_mapping.h"
#include "upnp/igd_session.h"
#include "upnp/port_mapping.h"

namespace {

const char* const kNoMappings = TrKey("開放されたポートが存在しないか、取得エラーです");
const char* const kGatewayMappingsNotReached =
    TrKey("設定/ProtocolがUPnPだけなので、PCP/NAT-PMPで開放したポートを閉じられません");

bool RouterAvailable() {
    return portmap::UpnpRouterUsable(ChosenRouterProtocol());
}

// The number of mappings the router listed; -1 when no router was found.
int FetchMappings(AppUi& ui) {
    RouterCommandScope running(ui);
    return RouterAvailable() ? GetMappingEntries() : -1;
}

int CloseAllListed(AppUi& ui, PortMapList& list) {
    RouterCommandScope running(ui);
    return list.CloseAll();
}

// With 設定/Protocol UPnP only no PCP/NAT-PMP request is sent: kept
// mappings still within their lifetime stay open, are named (after the UPnP
// part's failure, if it failed), and fail the run.
bool NameUnreachedGatewayMappings(bool upnpDone) {
    std::string open = pcp::UnlapsedMappingNames(pcp::Family::kIpv4);
    if (open.empty()) return upnpDone;
    std::string named = Tr(kGatewayMappingsNotReached) + open;
    glb_IgdMessage = upnpDone || glb_IgdMessage.empty() ? named : glb_IgdMessage + "\r\n" + named;
    return false;
}

// A batch close-all also deletes the kept PCP/NAT-PMP mappings; it succeeds
// when the UPnP part did and every kept mapping is gone.
bool CloseKeptGatewayMappings(AppUi& ui, bool upnpDone) {
    if (!portmap::GatewayMappingsUsable(ChosenRouterProtocol())) return NameUnreachedGatewayMappings(upnpDone);
    if (pcp::KeptMappingCount() == 0) return upnpDone;
    RouterCommandScope running(ui);
    std::string message;
    bool done = pcp::DeleteAllGatewayMappings(&message) == pcp::kMappingDone;
    glb_IgdMessage = message;
    return done && upnpDone;
}

// A batch close-all without a UPnP router: the kept mappings alone. With
// none kept, PCP/NAT-PMP-only mode has done what was asked.
bool CloseGatewayMappingsOnly(AppUi& ui) {
    if (!portmap::GatewayMappingsUsable(ChosenRouterProtocol())) return NameUnreachedGatewayMappings(false);
    if (pcp::KeptMappingCount() == 0) {
        return ChosenRouterProtocol() == portmap::WayChoice::kPcpOnly;
    }
    return CloseKeptGatewayMappings(ui, true);
}

// Ends a batch close-all. Every kept IPv6 opening is closed too, whatever
// 設定/IPv6 says, since it may have been made while it was on; with IPv6 off
// and nothing kept the run ends as an IPv4-only one. An invalid setting is
// said and fails the run, after the kept openings are closed.
void EndCloseAll(AppUi& ui, bool ipv4Done) {
    Ipv6Setting ipv6 = ReadIpv6Setting(false);
    bool kept = IsBatchRun() && portmap::Ipv6OpeningsKept();
    if (!IsBatchRun() || (ipv6 == Ipv6Setting::kOff && !kept)) {
        EndBatchRun(ui, ipv4Done);
        return;
    }
    portmap::Ipv6Report report;
    if (kept || ipv6 == Ipv6Setting::kOn) {
        RouterCommandScope running(ui);
        report = portmap::CloseAllIpv6Ports(ChosenRouterProtocol());
    }
    if (ipv6 == Ipv6Setting::kInvalid) {
        std::string closed = report.text.empty() ? std::string() : "\r\n" + report.text;
        report = portmap::Ipv6Report{portmap::FamilyOutcome::kFailed, Ipv6SettingInvalid() + closed};
    }
    // Only records of lapsed openings out of reach: nothing to say.
    if (report.text.empty()) return EndBatchRun(ui, ipv4Done);
    ui.SetStatusLine(report.text);
    if (glb_Settings.GetInt(key::kMessageOff) == 0) ui.ShowMessage(report.text);
    EndBatchRun(ui, ipv4Done && report.outcome != portmap::FamilyOutcome::kFailed);
}

}  // namespace

bool ShowAllMappings(AppUi& ui) {
    if (glb_Settings.GetInt(key::kAllPortView) == 1) return true;
    return ui.CtrlHeld() && platform::LoginName() == "root";
}

void PortMapCommand(AppUi& ui, MainFields& fields) {
    ui.ReadFields(fields);
    glb_Settings.Set(key::kDevice, fields.device);
    int fetched = FetchMappings(ui);
    if (fetched < 0) {
        EndCloseAll(ui, IsBatchRun() && CloseGatewayMappingsOnly(ui));
        return;
    }
    if (fetched == 0) {
        if (IsBatchRun()) {
            EndCloseAll(ui, CloseKeptGatewayMappings(ui, true));
        } else {
            ui.ShowMessage(Tr(kNoMappings));
        }
        return;
    }
    PortMapList list(ui);
    list.Load(glb_MappingEntries, glb_LocalAdapterIP, ShowAllMappings(ui));
    if (IsBatchRun()) {
        EndCloseAll(ui, CloseKeptGatewayMappings(ui, CloseAllListed(ui, list) == 0));
        return;
    }
    ui.ShowPortMapWindow(list);
}
