#include "app/commands/router_protocol.h"

#include "app/app_ui.h"
#include "app/main_ui.h"
#include "app/settings_keys.h"
#include "foundation/port_list.h"
#include "foundation/settings.h"
#include "foundation/text_catalogue.h"
#include "foundation/trace.h"
#include "portmap/gateway_mapping.h"
#include "portmap/way_finder.h"
#include "upnp/igd_session.h"
#include "upnp/port_mapping.h"

const char* const kUpnpName = portmap::kUpnpWayName;
const char* const kPcpName = portmap::kGatewayWayName;

std::string glb_RouterProtocolUsed;

namespace {

bool UpnpSessionFound() {
    if (glb_IgdState == 0) UPnpInit();
    return glb_IgdState != -1;
}

// The way of a command in automatic mode or alone, found at the window's pace.
portmap::WayFound CommandWay() {
    return portmap::FindWay(ChosenRouterProtocol(), RouterPace::kPaused);
}

int NoWayFound(const portmap::WayFound& found, std::string* used) {
    *used = kPcpName;
    glb_RouterProtocolUsed = kPcpName;
    glb_IgdMessage = found.text;
    return -1;
}

int OpenThroughGateway(const std::string& wanPorts, const std::string& protocol,
                       const std::string& lanPorts, const std::string& lanAddress,
                       const std::string& before, std::string* used) {
    *used = kPcpName;
    glb_RouterProtocolUsed = kPcpName;
    ShowGatewayProgress(wanPorts, protocol);
    std::string message;
    int result = pcp::AddGatewayMappings(wanPorts, protocol, lanPorts, lanAddress, &message);
    glb_IgdMessage = result == 0 || before.empty() ? message : before + " / " + message;
    return result;
}

// The first port of the list is kept as a PCP/NAT-PMP mapping.
bool KeptByGateway(const std::string& wanPorts, const std::string& protocol) {
    std::vector<PortToClose> ports = PortsToClose(wanPorts);
    return !ports.empty() && pcp::HasKeptMapping(static_cast<int>(ports[0].wanPort), protocol);
}

}  // namespace

portmap::WayChoice ChosenRouterProtocol() {
    return portmap::ReadWayChoice(glb_Settings.Get(key::kRouterProtocol));
}

int OpenRouterPorts(const std::string& wanPorts, const std::string& protocol,
                    const std::string& lanPorts, const std::string& lanAddress,
                    const std::string& comment, std::string* used) {
    portmap::WayFound found = CommandWay();
    if (found.way == portmap::Way::kGateway) {
        bool searched = ChosenRouterProtocol() == portmap::WayChoice::kAutomatic;
        if (searched) Trace("OpenRouterPorts() no UPnP router, PCP/NAT-PMP", glb_IgdMessage);
        return OpenThroughGateway(wanPorts, protocol, lanPorts, lanAddress,
                                  searched ? glb_IgdMessage : std::string(), used);
    }
    if (found.way == portmap::Way::kNone && ChosenRouterProtocol() != portmap::WayChoice::kUpnpOnly)
        return NoWayFound(found, used);
    *used = kUpnpName;
    glb_RouterProtocolUsed = kUpnpName;
    return AddPortMapping(wanPorts, protocol, lanPorts, lanAddress, comment);
}

int CloseRouterPorts(const std::string& wanPorts, const std::string& protocol, std::string* used) {
    portmap::WayChoice chosen = ChosenRouterProtocol();
    bool kept = chosen == portmap::WayChoice::kAutomatic && KeptByGateway(wanPorts, protocol);
    portmap::WayFound found;
    found.way = portmap::Way::kGateway;
    if (!kept) found = CommandWay();
    if (found.way == portmap::Way::kNone && chosen != portmap::WayChoice::kUpnpOnly)
        return NoWayFound(found, used);
    bool gateway = found.way == portmap::Way::kGateway;
    glb_RouterProtocolUsed = gateway ? kPcpName : kUpnpName;
    if (!gateway) {
        *used = kUpnpName;
        return DeletePortMapping(wanPorts, protocol);
    }
    *used = kPcpName;
    std::string message;
    int result = pcp::DeleteGatewayMappings(wanPorts, protocol, &message);
    glb_IgdMessage = message;
    return result == 0 ? 0 : -1;
}

bool UpnpRouterUsable() {
    return ChosenRouterProtocol() != portmap::WayChoice::kPcpOnly && UpnpSessionFound();
}

bool KeepingRouterReady() {
    portmap::WayFound found = CommandWay();
    if (found.way == portmap::Way::kNone && ChosenRouterProtocol() != portmap::WayChoice::kUpnpOnly)
        glb_IgdMessage = found.text;
    return found.way != portmap::Way::kNone;
}

bool GatewayMappingsUsable() {
    return ChosenRouterProtocol() != portmap::WayChoice::kUpnpOnly;
}

void ShowGatewayProgress(const std::string& ports, const std::string& protocol) {
    if (!glb_MainUi) return;
    glb_MainUi->SetStatusLine(ports + "(" + protocol + ") Open... " +
                              Tr("PCP/NAT-PMPでゲートウェイに問い合わせています"));
}

void ResetRouterProtocolForTests() {
    glb_RouterProtocolUsed.clear();
}
