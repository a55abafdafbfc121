// Which way port mappings go, found once for every front end: the router's
// UPnP IGD service, or the default route's PCP/NAT-PMP gateway. The
// setting 設定/Protocol chooses: automatically (UPnP IGD when a router
// answers the search, else the gateway), or one way alone. The gateway is
// probed beside the UPnP search, never after it, so a gateway that speaks
// only PCP/NAT-PMP costs no search time at the event pace, and a silent one
// adds nothing to a failed search.
#pragma once

#include <string>

#include "upnp/router_pace.h"

namespace portmap {

enum class WayChoice { kAutomatic, kUpnpOnly, kPcpOnly };

// 設定/Protocol's value: "upnp" or "pcp" in any case; anything else (also
// empty) is automatic.
WayChoice ReadWayChoice(const std::string& setting);

enum class Way { kNone, kUpnpIgd, kGateway };

// "UPnP IGD" or "PCP/NAT-PMP", as the messages and the report name the ways.
extern const char kUpnpWayName[];
extern const char kGatewayWayName[];
const char* WayName(Way way);

// At the event pace the UPnP search waits this long from the probes for a
// first answer; the gateway, once it has answered, is taken after that.
constexpr int kGatewayHeadStartMs = 500;

struct WayFound {
    Way way = Way::kNone;
    // Why no way was found (CP932), the UPnP search's reason first; "" when
    // one was.
    std::string text;
    // Of a router found: why its ports cannot be reached from outside (no
    // WAN address, a private one), to be said as a warning; "" when none.
    std::string warning;
};

// Finds the way for choice. The UPnP session is searched (UPnpInit at pace)
// unless choice is PCP only or the session was tried already; glb_IgdState
// and glb_IgdMessage are left as the search leaves them. The gateway is
// probed unless choice is UPnP only.
WayFound FindWay(WayChoice choice, RouterPace pace);

// The address of the router the search found, else of the default route's
// gateway: the one this computer reaches its mappings' router through.
std::string FoundRouterAddress();

// The way the last command or keeping run went (kNone before any); the
// router information report names it.
Way LastWayUsed();
void RecordWayUsed(Way way);
void ResetWayUsedForTests();

}  // namespace portmap
