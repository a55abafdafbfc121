/*
 * Names the transport protocol and address family for display, and reads a protocol back from
 * text. Naming is a two-way choice, so anything but kTcp shows as "UDP" and anything but kIpv4
 * shows as "IPv6".
 */
#include "foundation/ip_protocol.h"

#include <strings.h>

const char* IpProtocolName(IpProtocol protocol) {
    return protocol == IpProtocol::kTcp ? "TCP" : "UDP";
}

std::optional<IpProtocol> ParseIpProtocol(const std::string& text) {
    // Only a three-character text can match, so "tcp " or "TCPX" give none before either
    // comparison runs.
    if (text.size() != 3) return std::nullopt;
    if (strcasecmp(text.c_str(), "TCP") == 0) return IpProtocol::kTcp;
    if (strcasecmp(text.c_str(), "UDP") == 0) return IpProtocol::kUdp;
    return std::nullopt;
}

const char* AddressFamilyName(AddressFamily family) {
    return family == AddressFamily::kIpv4 ? "IPv4" : "IPv6";
}
