// What to say when no router answered and this computer has no route to
// one: none of its adapters has a default gateway.
#pragma once

#include <string>
#include <vector>

#include "platform/adapters.h"

// "" when an adapter has a usable default gateway. Otherwise lines, each
// ending in CR LF, that say this computer has no route to a router and name
// the state of its interfaces: each one that is up with its IPv4 address and
// gateway, or that none is up with an IPv4 address.
std::string NoRouteText(const std::vector<platform::AdapterAddress>& adapters);
