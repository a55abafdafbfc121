// The open and close commands' port lists through PCP/NAT-PMP: each port is
// mapped at the default route's gateway and kept in the settings folder's
// file, and closed again from there. The results mean what the UPnP
// port-mapping actions' results mean.
#pragma once

#include <string>

namespace pcp {

// Lifetime asked for a mapping made by the open command.
constexpr uint32_t kOpenLifetime = 86400;

enum MappingResult {
    kMappingDone = 0,
    kMappingNoGateway = -1,  // no gateway, none answered, or nothing to close
    kMappingRefused = -2,    // the gateway refused or offered another port
};

// Maps every port of the list (the open command's grammar, at most ten), the
// LAN ports from lanPorts, for lanAddress, which must be this computer's.
// Stops at the first failure. message receives the last result for the
// user (it names PCP or NAT-PMP).
int AddGatewayMappings(const std::string& wanPorts, const std::string& protocol,
                       const std::string& lanPorts, const std::string& lanAddress,
                       std::string* message);
// Deletes the kept mappings of the listed ports, going on after failures;
// the result of the last port.
int DeleteGatewayMappings(const std::string& wanPorts, const std::string& protocol,
                          std::string* message);
// Deletes every kept mapping; kMappingDone when none is left (also when
// there was none).
int DeleteAllGatewayMappings(std::string* message);

// The mappings the kept file holds (0 when it cannot be read).
int KeptMappingCount();
// Whether the kept file holds a mapping of this WAN port.
bool HasKeptMapping(int wanPort, const std::string& protocol);

// Tests aim every request at address:port in place of the default route's
// gateway at port 5351; with address "" there is no gateway at all, so a
// test never reaches the machine's real one.
void SetGatewayForTests(const std::string& address, int port);
// Whether requests go to a gateway on this computer's loopback (only tests
// aim them there); a loopback LAN address is then the one that gateway maps to.
bool GatewayOnLoopback();

}  // namespace pcp
