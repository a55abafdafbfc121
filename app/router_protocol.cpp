/*
 * Sends port opens and closes either through a UPnP IGD session or through PCP/NAT-PMP at the
 * gateway, as the RouterProtocol setting chooses. The name of the path taken goes to *used and to
 * glb_RouterProtocolUsed, and the gateway path leaves its message in glb_IgdMessage. In automatic
 * mode an open tries UPnP first and falls to the gateway when no UPnP router is found. A close
 * goes to the gateway when the first port is kept there or no UPnP router is found.
 */
#include "app/router_protocol.h"

#include <strings.h>

#include "app/app_ui.h"
#include "app/main_ui.h"
#include "app/settings_keys.h"
#include "foundation/port_list.h"
#include "foundation/settings.h"
#include "foundation/text_catalogue.h"
#include "foundation/trace.h"
#include "portmap/gateway_mapping.h"
#include "upnp/igd_session.h"
#include "upnp/port_mapping.h"

const char kUpnpName[] = "UPnP IGD";
const char kPcpName[] = "PCP/NAT-PMP";

std::string glb_RouterProtocolUsed;

namespace {

bool UpnpSessionFound() {
    if (glb_IgdState == 0) UPnpInit();
    return glb_IgdState != -1;
}

int OpenThroughGateway(const std::string& wanPorts, const std::string& protocol,
                       const std::string& lanPorts, const std::string& lanAddress,
                       const std::string& before, std::string* used) {
    *used = kPcpName;
    glb_RouterProtocolUsed = kPcpName;
    ShowGatewayProgress(wanPorts, protocol);
    std::string message;
    int result = pcp::AddGatewayMappings(wanPorts, protocol, lanPorts, lanAddress, &message);
    // After a failed open that followed a failed UPnP search, both messages are kept as "UPnP text
    // / gateway text". A success keeps only the gateway's message.
    glb_IgdMessage = result == 0 || before.empty() ? message : before + " / " + message;
    return result;
}

// The first port of the list is kept as a PCP/NAT-PMP mapping.
bool KeptByGateway(const std::string& wanPorts, const std::string& protocol) {
    std::vector<PortToClose> ports = PortsToClose(wanPorts);
    // Only the first port of the list is checked; the rest are assumed to follow it.
    return !ports.empty() && pcp::HasKeptMapping(static_cast<int>(ports[0].wanPort), protocol);
}

}  // namespace

RouterProtocol ChosenRouterProtocol() {
    std::string value = glb_Settings.Get(key::kRouterProtocol);
    // Case-insensitive. Any other value, including empty, means automatic.
    if (strcasecmp(value.c_str(), "upnp") == 0) return RouterProtocol::kUpnpOnly;
    if (strcasecmp(value.c_str(), "pcp") == 0) return RouterProtocol::kPcpOnly;
    return RouterProtocol::kAutomatic;
}

int OpenRouterPorts(const std::string& wanPorts, const std::string& protocol,
                    const std::string& lanPorts, const std::string& lanAddress,
                    const std::string& comment, std::string* used) {
    RouterProtocol chosen = ChosenRouterProtocol();
    if (chosen == RouterProtocol::kPcpOnly)
        return OpenThroughGateway(wanPorts, protocol, lanPorts, lanAddress, "", used);
    *used = kUpnpName;
    glb_RouterProtocolUsed = kUpnpName;
    // UPnP-only never falls back, so AddPortMapping is called even when no session was found.
    if (chosen == RouterProtocol::kAutomatic && !UpnpSessionFound()) {
        Trace("OpenRouterPorts() no UPnP router, PCP/NAT-PMP", glb_IgdMessage);
        return OpenThroughGateway(wanPorts, protocol, lanPorts, lanAddress, glb_IgdMessage, used);
    }
    return AddPortMapping(wanPorts, protocol, lanPorts, lanAddress, comment);
}

int CloseRouterPorts(const std::string& wanPorts, const std::string& protocol, std::string* used) {
    RouterProtocol chosen = ChosenRouterProtocol();
    // For example, automatic mode with port 80 kept by the gateway deletes through the gateway
    // without starting a UPnP session.
    bool gateway = chosen == RouterProtocol::kPcpOnly ||
                   (chosen == RouterProtocol::kAutomatic &&
                    (KeptByGateway(wanPorts, protocol) || !UpnpSessionFound()));
    glb_RouterProtocolUsed = gateway ? kPcpName : kUpnpName;
    if (!gateway) {
        *used = kUpnpName;
        return DeletePortMapping(wanPorts, protocol);
    }
    *used = kPcpName;
    std::string message;
    int result = pcp::DeleteGatewayMappings(wanPorts, protocol, &message);
    glb_IgdMessage = message;
    // Any gateway failure is reduced to -1.
    return result == 0 ? 0 : -1;
}

bool UpnpRouterUsable() {
    return ChosenRouterProtocol() != RouterProtocol::kPcpOnly && UpnpSessionFound();
}

bool KeepingRouterReady() {
    RouterProtocol chosen = ChosenRouterProtocol();
    if (chosen == RouterProtocol::kPcpOnly) return true;
    if (glb_IgdState == 0) UPnpInit();
    // UPnP-only needs a working session (state 1). Automatic counts as ready once the search has
    // run, whatever its result, since the gateway can take over.
    return glb_IgdState == 1 || chosen == RouterProtocol::kAutomatic;
}

bool GatewayMappingsUsable() {
    return ChosenRouterProtocol() != RouterProtocol::kUpnpOnly;
}

void ShowGatewayProgress(const std::string& ports, const std::string& protocol) {
    // Without a main window there is nowhere to show progress.
    if (!glb_MainUi) return;
    glb_MainUi->SetStatusLine(ports + "(" + protocol + ") Open... " +
                              Tr("PCP/NAT-PMPでゲートウェイに問い合わせています"));
}

void ResetRouterProtocolForTests() {
    glb_RouterProtocolUsed.clear();
}
