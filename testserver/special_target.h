// Addresses sluice-testserver never probes: behind a proxy, a tunnel or a
// hairpin NAT the requester's address can be the host's own or a private
// one, and a probe there would let outsiders scan the host's local services.
#pragma once

#include <string>
#include <vector>

#include "testserver/peer_address.h"

// Why target must not be probed, or nullptr when it may. own lists the
// server's own addresses.
const char* SpecialTargetReason(const PeerAddress& target, const std::vector<PeerAddress>& own);

// The addresses of this host's interfaces.
std::vector<PeerAddress> OwnAddresses();
