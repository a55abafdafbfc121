// Which address families the port-open test tests: IPv4 always, and IPv6 as
// well when 設定/IPv6 is on, as an open then makes pinholes too. The address
// tested over IPv6 is the one an open would make its pinhole for.
#pragma once

#include <string>

#include "app/pinhole_commands.h"
#include "porttest/ipv6_port_check.h"

// From the setting, the address named in 設定/IPv6Address (whether this
// computer holds it) and the computer's chosen global address.
Ipv6TestPlan PlanIpv6Test(Ipv6Setting setting, const std::string& namedAddress, bool namedHeld,
                          const std::string& globalAddress);

// The plan for this computer and its settings now.
Ipv6TestPlan PortTestIpv6Plan();
