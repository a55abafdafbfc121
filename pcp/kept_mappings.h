// The file of PCP/NAT-PMP mappings earlier versions kept in the settings
// folder (the store of openings reads it in once). One mapping per line,
// tab-separated, after a first line naming the format:
//   PCP|NAT-PMP  TCP|UDP  external port  LAN address  LAN port  nonce (24 hex)
//   lifetime  time made (seconds since 1970)  gateway  [IPv6]
// A mapping of this computer's IPv6 address (PCP only) ends in the field
// "IPv6", with IPv6 addresses; a line without it is IPv4, as files written
// before IPv6 mappings hold.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pcp/gateway_client.h"
#include "pcp/packets.h"

namespace pcp {

constexpr char kKeptMappingsFile[] = "pcp_mappings.txt";
// More than this many mappings, or a larger file, is not read.
constexpr size_t kMaxKeptMappings = 1000;
constexpr size_t kMaxKeptFileBytes = 256 * 1024;

enum class Family { kIpv4, kIpv6 };

struct KeptMapping {
    Family family = Family::kIpv4;
    Via via = Via::kPcp;
    Protocol protocol = Protocol::kTcp;
    int externalPort = 0;
    std::string lanAddress;  // dotted, or IPv6 text
    int lanPort = 0;
    Nonce nonce{};
    uint32_t lifetime = 0;
    int64_t madeTime = 0;
    std::string gateway;  // dotted, or IPv6 text with the zone of a link-local one
};

// The file's contents. A line that could not be read is kept as it stands,
// for the store to keep, so a later fix by hand loses nothing.
struct KeptFile {
    std::vector<KeptMapping> mappings;
    std::vector<std::string> unreadable;
};

std::string FormatKeptMappings(const KeptFile& file);
// Reads the file's text strictly: a line with a field out of place or out
// of range goes to unreadable. False when the text is no such file at all
// (another first line, too many lines).
bool ParseKeptMappings(const std::string& text, KeptFile* file);

// "TCP"/"UDP" (as the settings spell it, any case) to a protocol; false for others.
bool ProtocolFromName(const std::string& name, Protocol* protocol);

}  // namespace pcp
