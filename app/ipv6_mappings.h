// The IPv6 half of the open, close and close-all commands (setting 設定/IPv6
// on), the way the IPv4 half goes: through the router's IGD pinholes, or,
// when the ports go through PCP/NAT-PMP, as PCP mappings of this computer's
// global IPv6 address at the default IPv6 route's gateway (in miniupnpd and
// the like, a pinhole in the router's firewall), kept beside the IPv4 ones.
#pragma once

#include <string>

#include "app/pinhole_commands.h"

// Opens the listed ports ("8000-8002,9000"; at most ten) for IPv6 the way
// the IPv4 half of this command went (glb_RouterProtocolUsed).
Ipv6Report OpenIpv6Ports(const std::string& ports, const std::string& protocol, int lease);
// Closes them the way the IPv4 half of this command went.
Ipv6Report CloseIpv6Ports(const std::string& ports, const std::string& protocol);
// Closes every kept IPv6 opening of the way 設定/Protocol chooses; in
// automatic mode the PCP ones when there are any, else the pinholes.
Ipv6Report CloseAllIpv6Ports();

// The PCP forms: the address is 設定/IPv6Address or the chosen global one.
Ipv6Report OpenIpv6Mappings(const std::string& ports, const std::string& protocol);
Ipv6Report CloseIpv6Mappings(const std::string& ports, const std::string& protocol);
Ipv6Report CloseAllIpv6Mappings();
