// The IPv6 half of the open, close and close-all commands (設定/IPv6 on),
// the way the IPv4 half went: through the router's IGD pinholes, or, on the
// gateway's way, as PCP mappings of this computer's global IPv6 address at
// the default IPv6 route's gateway (in miniupnpd and the like, a pinhole in
// the router's firewall), kept beside the IPv4 ones.
#pragma once

#include <string>

#include "portmap/one_shot_openings.h"
#include "portmap/pinhole_openings.h"

namespace portmap {

// Opens the listed ports ("8000-8002,9000"; at most ten) for IPv6 on way, the
// way the IPv4 half of the command went; with none (kNone), nothing is sent
// and the IPv4 half's reason (glb_IgdMessage) is the IPv6 half's too.
Ipv6Report OpenIpv6Ports(const CommandRoute& route, Way way, const std::string& ports,
                         const std::string& protocol, int lease);
// Closes them on way.
Ipv6Report CloseIpv6Ports(Way way, const std::string& ports, const std::string& protocol);
// Closes every kept IPv6 opening of this computer, both kinds: the pinholes
// unless choice is PCP/NAT-PMP only, the PCP mappings unless it is UPnP
// only. A kept opening the choice keeps from its router and whose lifetime
// has not run out is named and fails the close. With nothing kept it says
// so for the chosen way.
Ipv6Report CloseAllIpv6Ports(WayChoice choice);
// Whether any IPv6 opening is kept, of either kind (a store that cannot be
// read counts, so that the close names it).
bool Ipv6OpeningsKept();

// The PCP forms: the address is 設定/IPv6Address or the chosen global one.
Ipv6Report OpenIpv6Mappings(const CommandRoute& route, const std::string& ports,
                            const std::string& protocol);
Ipv6Report CloseIpv6Mappings(const std::string& ports, const std::string& protocol);
Ipv6Report CloseAllIpv6Mappings();

}  // namespace portmap
