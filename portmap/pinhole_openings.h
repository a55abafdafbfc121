// The one-shot pinholes of the open, close, close-all and list commands: with
// 設定/IPv6 on they also open, close and list pinholes in the router's IPv6
// firewall for this computer's global address. Their UniqueIDs are kept in
// the store of openings (portmap/opening_store.h).
#pragma once

#include <string>

#include "net/own_ipv6_address.h"
#include "portmap/mapper.h"

namespace portmap {

// A one-shot pinhole lasts the longest lease a router grants.
constexpr int kOneShotPinholeLease = 86400;

struct Ipv6Report {
    FamilyOutcome outcome = FamilyOutcome::kFailed;
    std::string text;  // one or more lines for the user, CR LF between them
};

// "[2001:db8::2]:8000(TCP)": how a message names one pinhole.
std::string PinholeEndpoint(const std::string& address, int port, const std::string& protocol);
// A report whose text is "IPv6: " and text.
Ipv6Report Ipv6Said(FamilyOutcome outcome, const std::string& text);
// The report of an address that cannot be used: not offered when this
// computer has no global address, failed when the named one is not here.
Ipv6Report Ipv6AddressUnusable(const ChosenIpv6& chosen);

// Opens a pinhole for each port of the list ("8000-8002,9000"; at most ten
// ports) and keeps its UniqueID; the report says until when it lasts.
Ipv6Report OpenPinholes(const std::string& ports, const std::string& protocol, int lease);
// Closes the kept pinholes of the listed ports and protocol.
Ipv6Report ClosePinholes(const std::string& ports, const std::string& protocol);
// Closes every kept pinhole.
Ipv6Report CloseAllPinholes();
// The kept pinholes, one line each: "[address]:port", protocol, UniqueID and
// the time it lapses, separated by tabs, ending in "\n". error receives why
// the store could not be read, or names its lines that could not be.
std::string KeptPinholeLines(std::string* error);

}  // namespace portmap
