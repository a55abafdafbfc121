/*
 * Fetches the router's UPnP port mappings and, interactively, shows them in the port map window.
 * In a batch run it closes every listed mapping and ends the run. With IPv6 on, the kept pinholes
 * are closed too, and the exit success counts both families. The device field is stored in the
 * settings before the router is asked.
 */
#include "app/port_map_command.h"

#include "app/adapter_scan.h"
#include "app/app_ui.h"
#include "app/command_line.h"
#include "app/pinhole_commands.h"
#include "app/port_commands.h"
#include "app/port_map_list.h"
#include "app/router_command.h"
#include "app/settings_keys.h"
#include "foundation/settings.h"
#include "platform/system.h"
#include "upnp/igd_session.h"
#include "upnp/port_mapping.h"

namespace {

const char kNoMappings[] = "開放されたポートが存在しないか、取得エラーです";

bool RouterAvailable() {
    if (glb_IgdState == 0) UPnpInit();
    return glb_IgdState != -1;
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

// Ends a batch close-all; with IPv6 on, the kept pinholes are closed first.
void EndCloseAll(AppUi& ui, bool ipv4Done) {
    // An empty IPv6 setting counts as off here.
    Ipv6Setting ipv6 = ReadIpv6Setting(false);
    if (!IsBatchRun() || ipv6 == Ipv6Setting::kOff) {
        EndBatchRun(ui, ipv4Done);
        return;
    }
    Ipv6Report report;
    if (ipv6 == Ipv6Setting::kInvalid) {
        report.text = Ipv6SettingInvalid();
    } else {
        RouterCommandScope running(ui);
        report = CloseAllPinholes();
    }
    ui.SetStatusLine(report.text);
    if (glb_Settings.GetInt(key::kMessageOff) == 0) ui.ShowMessage(report.text);
    // The batch run succeeds only when IPv4 succeeded and IPv6 did not fail; "not offered" still
    // counts as success.
    EndBatchRun(ui, ipv4Done && report.outcome != FamilyOutcome::kFailed);
}

}  // namespace

bool ShowAllMappings(AppUi& ui) {
    if (glb_Settings.GetInt(key::kAllPortView) == 1) return true;
    // Every host's mappings are listed when AllPortView is 1, or when Ctrl is held by the login
    // named root.
    return ui.CtrlHeld() && platform::LoginName() == "root";
}

void PortMapCommand(AppUi& ui, MainFields& fields) {
    ui.ReadFields(fields);
    glb_Settings.Set(key::kDevice, fields.device);
    int fetched = FetchMappings(ui);
    if (fetched < 0) {
        // No router found: the batch run ends as failed, after the IPv6 part.
        EndCloseAll(ui, false);
        return;
    }
    if (fetched == 0) {
        if (IsBatchRun()) {
            // With no mappings at all, a batch close-all has nothing to do and counts as done.
            EndCloseAll(ui, true);
        } else {
            ui.ShowMessage(kNoMappings);
        }
        return;
    }
    PortMapList list(ui);
    list.Load(glb_MappingEntries, glb_LocalAdapterIP, ShowAllMappings(ui));
    if (IsBatchRun()) {
        EndCloseAll(ui, CloseAllListed(ui, list) == 0);
        return;
    }
    ui.ShowPortMapWindow(list);
}
