// Which way the commands open and close ports: UPnP IGD, PCP/NAT-PMP, or
// automatically UPnP IGD first and PCP/NAT-PMP when the search finds no
// router (setting 設定/Protocol: "auto", the default, "upnp" or "pcp").
// The results and glb_IgdMessage mean the same whichever way was used.
#pragma once

#include <string>

#include "portmap/way_finder.h"

namespace key {
constexpr char kRouterProtocol[] = "//ini/設定/Protocol";
}

// The setting read; an empty or unknown value is automatic.
portmap::WayChoice ChosenRouterProtocol();

// The way a command went: "UPnP IGD" or "PCP/NAT-PMP".
extern const char* const kUpnpName;
extern const char* const kPcpName;

// The way the last open or close went ("" before any); the router
// information report names it.
extern std::string glb_RouterProtocolUsed;
void ResetRouterProtocolForTests();

// The open command's request through the chosen way: 0, -1 (no router or
// gateway answered) or -2 (refused), as AddPortMapping. used receives the
// way's name; glb_IgdMessage the result for the user.
int OpenRouterPorts(const std::string& wanPorts, const std::string& protocol,
                    const std::string& lanPorts, const std::string& lanAddress,
                    const std::string& comment, std::string* used);
// The close command's request: 0 or -1 as DeletePortMapping. In automatic
// mode ports kept as PCP/NAT-PMP mappings are closed that way.
int CloseRouterPorts(const std::string& wanPorts, const std::string& protocol, std::string* used);
// Whether the UPnP router is to be searched and used (starts its session
// when untried): false in PCP-only mode or when no router was found.
bool UpnpRouterUsable();
// Whether a keeping run (/keep, the watch) has a way to its router: the UPnP
// router answered (searched once, when untried), or 設定/Protocol lets the
// PCP/NAT-PMP gateway stand in (PCP only, or automatic when the search found
// no router and the gateway answered its probe); the keeping engine picks
// the same way. Without one, glb_IgdMessage says why. The caller holds the
// router command scope.
bool KeepingRouterReady();
// Whether kept PCP/NAT-PMP mappings are to be closed and listed.
bool GatewayMappingsUsable();
// The status line while the gateway is asked to open ports, as the UPnP
// open shows its own progress.
void ShowGatewayProgress(const std::string& ports, const std::string& protocol);
