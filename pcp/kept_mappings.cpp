/*
 * Reads and writes the kept-mappings text. ParseKeptMappings checks the first line, splits the
 * rest into lines and hands each non-empty one to ReadLine. ReadLine splits a line on tabs and
 * validates every field through the small readers above it before filling a KeptMapping. A line
 * that fails any check is stored word for word in unreadable. FormatKeptMappings writes the
 * mappings first and then those lines, so a parse followed by a format keeps every line, though
 * unreadable ones move to the end. Addresses count as valid only when the PCP encoder accepts
 * them, so this file and the packet code agree on what an address is.
 */
#include "pcp/kept_mappings.h"

#include <strings.h>

#include "foundation/strlist.h"

namespace pcp {

namespace {

constexpr char kFirstLine[] = "Sluice PCP/NAT-PMP mappings 1";
constexpr size_t kIpv4Fields = 9;
constexpr char kIpv6Field[] = "IPv6";
// An interface name as the kernel allows it (IFNAMSIZ less its end).
constexpr size_t kMaxZone = 15;

// Decimal digits only, at most 10 of them, within 0..max.
bool ReadNumber(const std::string& text, int64_t max, int64_t* value) {
    // The ten-digit cap keeps the value inside int64_t before the max check, since 9999999999 is
    // the largest value it can build. Leading zeros pass, so "007" reads as 7. A sign, a space or
    // empty text fails.
    if (text.empty() || text.size() > 10) return false;
    *value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        *value = *value * 10 + (c - '0');
    }
    return *value <= max;
}

bool ReadPort(const std::string& text, int* port) {
    int64_t value = 0;
    // Zero is refused, so a kept mapping always names ports in 1..65535.
    if (!ReadNumber(text, 65535, &value) || value == 0) return false;
    *port = static_cast<int>(value);
    return true;
}

// An address of the family as the codec accepts it: PCP's request needs one.
bool ReadAddress(const std::string& text, Family family) {
    if ((family == Family::kIpv6) != IsIpv6Address(text)) return false;
    MapRequest probe;
    probe.clientAddress = text;
    // EncodePcpMap returns "" only when it cannot parse the client address, so a non-empty packet
    // means the codec accepts the address.
    return !EncodePcpMap(probe).empty();
}

bool ZoneCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

// A gateway address; an IPv6 one may carry the zone of its interface.
bool ReadGateway(const std::string& text, Family family) {
    size_t percent = text.find('%');
    // An IPv4 gateway that contains '%' goes to ReadAddress whole, where it fails to parse.
    if (family == Family::kIpv4 || percent == std::string::npos) return ReadAddress(text, family);
    // Example: "fe80::1%eth0" gives the zone "eth0", which is checked character by character, and
    // then "fe80::1" is checked as an IPv6 address. "fe80::1%" fails on the empty zone.
    std::string zone = text.substr(percent + 1);
    if (zone.empty() || zone.size() > kMaxZone) return false;
    for (char c : zone) {
        if (!ZoneCharacter(c)) return false;
    }
    return ReadAddress(text.substr(0, percent), family);
}

bool ReadVia(const std::string& text, Via* via) {
    if (text == ViaName(Via::kPcp))
        *via = Via::kPcp;
    else if (text == ViaName(Via::kNatPmp))
        *via = Via::kNatPmp;
    else
        return false;
    return true;
}

bool ReadLine(const std::string& line, KeptMapping* mapping) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
        fields.push_back(line.substr(start, tab - start));
    }
    fields.push_back(line.substr(start));
    // Nine fields make an IPv4 line. Ten are accepted only when the tenth is exactly "IPv6", so
    // any other extra field sends the line to unreadable.
    bool ipv6 = fields.size() == kIpv4Fields + 1 && fields[kIpv4Fields] == kIpv6Field;
    if (fields.size() != kIpv4Fields && !ipv6) return false;
    mapping->family = ipv6 ? Family::kIpv6 : Family::kIpv4;
    int64_t lifetime = 0;
    // The last test refuses an IPv6 line whose first field names NAT-PMP.
    bool ok = ReadVia(fields[0], &mapping->via) && ParseIpProtocol(fields[1]).has_value() &&
              ReadPort(fields[2], &mapping->externalPort) &&
              ReadAddress(fields[3], mapping->family) && ReadPort(fields[4], &mapping->lanPort) &&
              ReadNonce(fields[5], &mapping->nonce) &&
              ReadNumber(fields[6], UINT32_MAX, &lifetime) &&
              ReadNumber(fields[7], INT64_C(9999999999), &mapping->madeTime) &&
              ReadGateway(fields[8], mapping->family) && (!ipv6 || mapping->via == Via::kPcp);
    // Nothing is copied until every field has passed. A mapping left half-filled by a failed read
    // is dropped by the caller.
    if (!ok) return false;
    // The protocol was already checked above, so the value_or fallback is not reached.
    mapping->protocol = ParseIpProtocol(fields[1]).value_or(Protocol::kTcp);
    mapping->lanAddress = fields[3];
    mapping->lifetime = static_cast<uint32_t>(lifetime);
    mapping->gateway = fields[8];
    return true;
}

}  // namespace

bool ProtocolFromName(const std::string& name, Protocol* protocol) {
    std::optional<IpProtocol> read = ParseIpProtocol(name);
    if (read) *protocol = *read;
    return read.has_value();
}

std::string FormatKeptMappings(const KeptFile& file) {
    std::string text = std::string(kFirstLine) + "\n";
    for (const KeptMapping& m : file.mappings) {
        text += std::string(ViaName(m.via)) + "\t" + IpProtocolName(m.protocol) + "\t" +
                std::to_string(m.externalPort) + "\t" + m.lanAddress + "\t" +
                std::to_string(m.lanPort) + "\t" + NonceText(m.nonce) + "\t" +
                std::to_string(m.lifetime) + "\t" + std::to_string(m.madeTime) + "\t" + m.gateway +
                (m.family == Family::kIpv6 ? std::string("\t") + kIpv6Field : std::string()) + "\n";
    }
    for (const std::string& line : file.unreadable) text += line + "\n";
    return text;
}

bool ParseKeptMappings(const std::string& text, KeptFile* file) {
    *file = KeptFile();
    size_t end = text.find('\n');
    // The first line must equal kFirstLine exactly. Text with no newline at all, even the first
    // line alone, is not accepted as such a file.
    if (end == std::string::npos || text.compare(0, end, kFirstLine) != 0) return false;
    for (size_t start = end + 1; start < text.size(); start = end + 1) {
        end = text.find('\n', start);
        // A last line without its newline is still read.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (line.empty()) continue;
        // The cap counts readable and unreadable lines alike but skips empty ones. The 1001st
        // non-empty line rejects the whole file and leaves it empty.
        if (file->mappings.size() + file->unreadable.size() >= kMaxKeptMappings) {
            *file = KeptFile();
            return false;
        }
        KeptMapping mapping;
        if (ReadLine(line, &mapping)) {
            file->mappings.push_back(mapping);
        } else {
            file->unreadable.push_back(line);
        }
    }
    return true;
}

}  // namespace pcp
