/*
 * Routes one-shot open and close commands either to the UPnP IGD port mapping calls or to the
 * PCP/NAT-PMP gateway calls. FindWay, at the paused pace, picks the way. OpenPorts and ClosePorts
 * record that way with RecordWayUsed and leave the outcome text in glb_IgdMessage, the same global
 * the UPnP calls use. In automatic mode, ClosePorts skips the search when the gateway already
 * keeps the first port, so a port opened at the gateway is closed there. The last three functions
 * tell the front ends what each WayChoice allows.
 */
#include "portmap/one_shot_openings.h"

#include <vector>

#include "foundation/port_list.h"
#include "foundation/trace.h"
#include "portmap/gateway_mapping.h"
#include "upnp/igd_session.h"
#include "upnp/port_mapping.h"

namespace portmap {
namespace {

// The way of a command, found at the window's pace.
WayFound CommandWay(WayChoice choice) {
    return FindWay(choice, RouterPace::kPaused);
}

int NoWayFound(const WayFound& found, Way* used) {
    *used = Way::kNone;
    // Returns -1, AddPortMapping's "nothing answered", with the finder's reason as the message.
    glb_IgdMessage = found.text;
    return -1;
}

int OpenThroughGateway(const CommandRoute& route, const PortsToOpen& ports,
                       const std::string& before, Way* used) {
    *used = Way::kGateway;
    RecordWayUsed(Way::kGateway);
    if (route.progress) route.progress(ports.wanPorts, ports.protocol);
    std::string message;
    int result = pcp::AddGatewayMappings(ports.wanPorts, ports.protocol, ports.lanPorts,
                                         ports.lanAddress, &message);
    // On success, or when no UPnP search came first, the message is the gateway's alone; a failure
    // after a search keeps the search's reason in front, joined by " / ".
    glb_IgdMessage = result == 0 || before.empty() ? message : before + " / " + message;
    return result;
}

// The first port of the list is kept as the gateway's mapping.
bool KeptByGateway(const std::string& wanPorts, const std::string& protocol) {
    std::vector<PortToClose> ports = PortsToClose(wanPorts);
    // Only the first port is checked: for "8000,8001" the whole list goes to the gateway when 8000
    // is kept there.
    return !ports.empty() && pcp::HasKeptMapping(static_cast<int>(ports[0].wanPort), protocol);
}

}  // namespace

int OpenPorts(const CommandRoute& route, const PortsToOpen& ports, Way* used) {
    WayFound found = CommandWay(route.choice);
    if (found.way == Way::kGateway) {
        // In automatic mode the gateway is reached only after the UPnP search found no router, so
        // that search's reason is traced and kept ahead of the gateway's message.
        bool searched = route.choice == WayChoice::kAutomatic;
        if (searched) Trace("OpenPorts() no UPnP router, PCP/NAT-PMP", glb_IgdMessage);
        return OpenThroughGateway(route, ports, searched ? glb_IgdMessage : std::string(), used);
    }
    // With UPnP alone chosen, kNone falls through to AddPortMapping so that the router's own
    // answer is still sought, and used is set to kNone.
    if (found.way == Way::kNone && route.choice != WayChoice::kUpnpOnly)
        return NoWayFound(found, used);
    *used = found.way;
    if (found.way != Way::kNone) RecordWayUsed(found.way);
    return AddPortMapping(ports.wanPorts, ports.protocol, ports.lanPorts, ports.lanAddress,
                          ports.comment);
}

int ClosePorts(const CommandRoute& route, const std::string& wanPorts, const std::string& protocol,
               Way* used) {
    // When kept, the search is skipped entirely and found stays kGateway as set just below.
    bool kept = route.choice == WayChoice::kAutomatic && KeptByGateway(wanPorts, protocol);
    WayFound found;
    found.way = Way::kGateway;
    if (!kept) found = CommandWay(route.choice);
    if (found.way == Way::kNone && route.choice != WayChoice::kUpnpOnly)
        return NoWayFound(found, used);
    *used = found.way;
    if (found.way != Way::kNone) RecordWayUsed(found.way);
    if (*used != Way::kGateway) return DeletePortMapping(wanPorts, protocol);
    std::string message;
    int result = pcp::DeleteGatewayMappings(wanPorts, protocol, &message);
    glb_IgdMessage = message;
    // Any nonzero gateway result is reported as -1, the only failure value DeletePortMapping's
    // callers expect.
    return result == 0 ? 0 : -1;
}

bool UpnpRouterUsable(WayChoice choice) {
    if (choice == WayChoice::kPcpOnly) return false;
    // A state of 0 starts the session; afterwards only -1 counts as no router.
    if (glb_IgdState == 0) UPnpInit();
    return glb_IgdState != -1;
}

bool KeepingWayReady(WayChoice choice) {
    WayFound found = CommandWay(choice);
    // As in OpenPorts, with UPnP alone no reason is set, since the router is still tried.
    if (found.way == Way::kNone && choice != WayChoice::kUpnpOnly) glb_IgdMessage = found.text;
    return found.way != Way::kNone;
}

bool GatewayMappingsUsable(WayChoice choice) {
    return choice != WayChoice::kUpnpOnly;
}

}  // namespace portmap
