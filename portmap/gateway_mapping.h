// The open and close commands' port lists through PCP/NAT-PMP: each port is
// mapped at the default route's gateway and kept in the settings folder's
// file, and closed again from there. The results mean what the UPnP
// port-mapping actions' results mean. An IPv6 LAN address is mapped through
// PCP at the default IPv6 route's gateway and kept with its family; each
// family is closed and counted on its own.
#pragma once

#include <string>

#include "pcp/kept_mappings.h"

namespace pcp {

// Lifetime asked for a mapping made by the open command.
constexpr uint32_t kOpenLifetime = 86400;

enum MappingResult {
    kMappingDone = 0,
    kMappingNoGateway = -1,   // no gateway, none answered, or nothing to close
    kMappingRefused = -2,     // the gateway refused or offered another port
    kMappingNotOffered = -3,  // IPv6: no IPv6 gateway, or it speaks NAT-PMP only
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
                          std::string* message, Family family = Family::kIpv4);
// Deletes every kept mapping of the family; kMappingDone when none is left
// (also when there was none). After a failure message holds every failed
// mapping's message, one line each.
int DeleteAllGatewayMappings(std::string* message, Family family = Family::kIpv4);

// The mappings of the family the kept file holds (0 when it cannot be read).
int KeptMappingCount(Family family = Family::kIpv4);
// " address:port(protocol)" for each kept mapping of the family whose
// lifetime has not run out (an IPv6 address in brackets); "" for none.
std::string UnlapsedMappingNames(Family family);
// Whether the kept file holds an IPv4 mapping of this WAN port.
bool HasKeptMapping(int wanPort, const std::string& protocol);

// The gateway that mappings of the family go to when none is named: the
// default route's gateway of that family (or the tests' one), "" when none;
// and its PCP/NAT-PMP port.
std::string ChosenGateway(Family family);
int ChosenGatewayPort(Family family);

// Tests aim every request at address:port in place of the default route's
// gateway at port 5351, and IPv6 requests at ipv6Address:ipv6Port; with an
// address "" there is no gateway of that family at all, so a test never
// reaches the machine's real one.
void SetGatewayForTests(const std::string& address, int port,
                        const std::string& ipv6Address = std::string(), int ipv6Port = kServerPort);
// Whether requests go to a gateway on this computer's loopback (only tests
// aim them there); a loopback LAN address is then the one that gateway maps to.
bool GatewayOnLoopback();

}  // namespace pcp
