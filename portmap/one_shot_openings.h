// The one-shot opens and closes of the window and the switches, on the way
// 設定/Protocol chooses: the router's UPnP IGD port mappings, or the default
// route's PCP/NAT-PMP gateway, whose mappings are kept for a later close.
// Results are AddPortMapping's and DeletePortMapping's integers, with
// glb_IgdMessage saying what happened, whichever way the ports went.
#pragma once

#include <functional>
#include <string>

#include "portmap/way_finder.h"

namespace portmap {

// Shows that the gateway is being asked for ports ("8000,8001") and protocol.
using GatewayProgress = std::function<void(const std::string& ports, const std::string& protocol)>;

// How one command goes: the way chosen and its progress shown.
struct CommandRoute {
    WayChoice choice = WayChoice::kAutomatic;
    GatewayProgress progress;  // may be empty
};

struct PortsToOpen {
    std::string wanPorts;  // the port list's grammar (foundation/port_list.h)
    std::string protocol;  // "TCP" or "UDP"
    std::string lanPorts;
    std::string lanAddress;
    std::string comment;
};

// 0, -1 (no router or gateway answered) or -2 (refused), as AddPortMapping.
// used receives the way the ports went; kNone when no way was found (with
// UPnP alone chosen, the router's own answer is still sought).
int OpenPorts(const CommandRoute& route, const PortsToOpen& ports, Way* used);
// 0 or -1, as DeletePortMapping. In automatic mode ports kept as the
// gateway's mappings are closed there without a search.
int ClosePorts(const CommandRoute& route, const std::string& wanPorts, const std::string& protocol,
               Way* used);

// Whether the UPnP router is to be used (its session is started when
// untried): false when choice is PCP alone or no router was found.
bool UpnpRouterUsable(WayChoice choice);
// Whether a keeping run has a way to its router at the window's pace; without
// one, glb_IgdMessage says why.
bool KeepingWayReady(WayChoice choice);
// Whether the gateway's kept mappings are to be closed and listed.
bool GatewayMappingsUsable(WayChoice choice);

}  // namespace portmap
