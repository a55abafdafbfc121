// The status line text that tells the state of the port-open test.
#pragma once

#include <string>

// From SetupTest: 0 or 9 not run, 1 passed, -1 failed (followed by the cause
// that the last test in this process found), "？？？？" otherwise.
// A verdict is shown only while the LAN address and the router's WAN address
// are those it was made for (the WAN address is compared once it is known:
// wanAddress "" means the router has not been asked yet); otherwise the line
// says that the network has changed since. An IPv6 verdict of the same test
// is added while it holds for the address the test would use now
// (ipv6Address, "" when none).
std::string PortTestStatusText(const std::string& wanAddress, const std::string& lanAddress);
std::string PortTestStatusText(const std::string& wanAddress, const std::string& lanAddress,
                               const std::string& ipv6Address);
