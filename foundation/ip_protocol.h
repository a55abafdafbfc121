// The transport protocol of a port mapping, read once where it enters (a
// command line, a settings file, a kept file, a router's answer) and passed
// typed from then on. Routers, the settings and the kept files spell it
// "TCP" and "UDP".
#pragma once

#include <optional>
#include <string>

enum class IpProtocol { kTcp, kUdp };

// "TCP" or "UDP".
const char* IpProtocolName(IpProtocol protocol);

// "TCP" or "UDP" in any case, nothing around it; anything else is none.
std::optional<IpProtocol> ParseIpProtocol(const std::string& text);

// The address family a mapping opens for.
enum class AddressFamily { kIpv4, kIpv6 };

// "IPv4" or "IPv6".
const char* AddressFamilyName(AddressFamily family);
