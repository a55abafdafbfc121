// Which address families the port-open test tests: IPv4 always, and IPv6 as
// well when 設定/IPv6 is on, as an open then makes pinholes too. The address
// tested over IPv6 is the one an open would make its pinhole for.
#pragma once

#include <string>

#include "app/ipv6_setting.h"
#include "net/own_ipv6_address.h"
#include "porttest/ipv6_port_check.h"

// From the setting and the address chosen for 設定/IPv6Address.
Ipv6TestPlan PlanIpv6Test(Ipv6Setting setting, const ChosenIpv6& chosen);

// The plan for this computer and its settings now.
Ipv6TestPlan PortTestIpv6Plan();
