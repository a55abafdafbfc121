// The machine's network interfaces.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Dotted IPv4 addresses of the interfaces that are up and can multicast, in
// the order the system lists them. 0 or the system's error number.
int MulticastInterfaceAddresses(std::vector<std::string>* addresses);

// True when the 16 bytes of an IPv6 address lie in 2000::/3, the global
// unicast addresses.
bool GlobalIpv6(const unsigned char* bytes);
// True when an interface that is up carries a global IPv6 address.
bool HasGlobalIpv6Address();

}  // namespace platform
