// What the router's IPv6 firewall service means by its error codes, for the
// user, in the form of the port-mapping errors.
#pragma once

#include <string>

// One line in the run's language for a WANIPv6FirewallControl error code
// (606, 701 to 707); "" for another code.
const char* PinholeErrorAdvice(int code);

// " UPnPエラー703 InboundPinholeNotAllowed: <advice>" for the fault in body;
// codes the firewall service does not define are explained as for port
// mappings; "" when the body has no fault.
std::string PinholeFaultExplanation(const std::string& body);
