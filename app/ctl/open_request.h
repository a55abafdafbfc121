// What open and keep are asked for: the ports with their protocols, the LAN
// port and address, the description and the lease, read from the options
// of both and checked before anything is sent.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/ctl/ctl_command.h"
#include "app/ctl/port_words.h"
#include "portmap/mapper.h"

struct OpenRequest {
    std::vector<PortProtocol> mappings;
    std::optional<int> lanPort;
    std::optional<LanTarget> target;
    std::string comment;  // from --comment; empty: the settings' comment
    int leaseSeconds = 0;
};

// The options open and keep share, --lease described as each takes it.
std::vector<CtlOption> OpenOptions(const char* leaseDescription);

// Reads the request; leaseSeconds is taken when --lease is not given. False,
// with error naming the bad argument (CP932), when one is bad.
bool ReadOpenRequest(const CtlArguments& arguments, int defaultLease, OpenRequest* request,
                     std::string* error);

// The LAN port of a mapping: --lan-port for the first port, the ports after
// it shifted alike; without it the external port.
int LanPortOf(const OpenRequest& request, int port);

// The description of a mapping: prefix, port and the protocol's first letter,
// as the program's batch open names its mappings.
std::string MappingDescription(const std::string& prefix, const PortProtocol& mapping);
// What is asked of the router for one wanted port: mapped to address at its
// LAN port, described from prefix, for lease seconds.
portmap::MappingRequest MappingFor(const OpenRequest& request, const PortProtocol& wanted,
                                   const std::string& address, const std::string& prefix,
                                   int lease);
