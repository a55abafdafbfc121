// The router's own list of port mappings, read through its UPnP IGD service
// (no PCP/NAT-PMP gateway lists its mappings), as records of one type.
#pragma once

#include <string>
#include <vector>

#include "upnp/router_pace.h"

namespace portmap {

// A lease the router did not report.
constexpr long kLeaseUnknown = -1;

// A mapping as the router listed it or as a command made it; texts CP932.
struct ListedMapping {
    std::string protocol;  // "TCP" or "UDP"
    int externalPort = 0;
    std::string externalAddress;
    std::string internalClient;
    int internalPort = 0;
    bool enabled = true;
    std::string description;
    long leaseSeconds = 0;  // 0: permanent; or kLeaseUnknown
};

struct RouterListing {
    std::vector<ListedMapping> mappings;
    // "" when the list was read to its end or to the limit; otherwise what
    // ended it early (the mappings after those read are unknown).
    std::string fault;
};

// Reads at most limit mappings of the router the search found, at pace.
RouterListing ListRouterMappings(int limit, RouterPace pace);

// A record of the router's list (eight tab-separated fields, as
// GetMappingEntries keeps them), with the router's external address.
ListedMapping MappingFromRecord(const std::string& record, const std::string& externalAddress);

}  // namespace portmap
