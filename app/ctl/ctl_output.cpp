/*
 * Renders sluicectl's mappings as text lines or JSON objects, and passes every router text through
 * Field so that it reaches the output as one UTF-8 line. OpenedMapping fills a CtlMapping from an
 * open's request and the router's answer. After that, MappingLine or MappingJson shows it in the
 * same way as a listed mapping. LeaseText and LowerProtocol give both forms the same wording for
 * the lease and the protocol.
 */
#include "app/ctl/ctl_output.h"

#include <algorithm>

#include "app/ctl/ctl_session.h"
#include "foundation/ip_protocol.h"

namespace {

// A router's text as one UTF-8 field: line breaks go with the other control
// characters, so that each mapping stays on its line.
std::string Field(const std::string& cp932) {
    // CR and LF are dropped here, before Utf8, because Utf8 turns each CR into a line break that
    // would otherwise stay inside the field.
    std::string text = cp932;
    text.erase(
        std::remove_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }),
        text.end());
    return Utf8(text);
}

std::string LeaseText(long seconds) {
    // 0 is checked first, so a permanent lease never reads as unknown; 3600 gives "lease 3600 s".
    if (seconds == 0) return "permanent";
    if (seconds == kLeaseUnknown) return "lease unknown";
    return "lease " + std::to_string(seconds) + " s";
}

}  // namespace

std::string LowerProtocol(const std::string& protocol) {
    std::optional<IpProtocol> read = ParseIpProtocol(protocol);
    if (!read) return Field(protocol);
    return *read == IpProtocol::kTcp ? "tcp" : "udp";
}

CtlMapping OpenedMapping(const portmap::MappingRequest& asked, const portmap::MapResult& result) {
    // The braces fill ListedMapping's members in their declared order. A result port of 0 falls
    // back to the asked port (asked 8000, result 0: 8000), and a negative granted lease becomes
    // kLeaseUnknown.
    CtlMapping mapping{
        asked.protocol,         result.externalPort > 0 ? result.externalPort : asked.externalPort,
        result.externalAddress, asked.lanAddress,
        asked.lanPort,          true,
        asked.description,      result.grantedLease < 0 ? kLeaseUnknown : result.grantedLease};
    return mapping;
}

std::string MappingLine(const std::string& verb, const CtlMapping& mapping, bool withDescription) {
    std::string port = std::to_string(mapping.externalPort);
    std::string line = verb.empty() ? std::string() : verb + " ";
    line += port + "/" + LowerProtocol(mapping.protocol) + "  " + Field(mapping.externalAddress) +
            ":" + port + " -> " + Field(mapping.internalClient) + ":" +
            std::to_string(mapping.internalPort) + "  " + LeaseText(mapping.leaseSeconds);
    if (withDescription) {
        if (!mapping.enabled) line += "  disabled";
        line += "  " + Field(mapping.description);
    }
    return line;
}

nlohmann::json MappingJson(const CtlMapping& mapping) {
    return {
        {"protocol", LowerProtocol(mapping.protocol)},
        {"external_port", mapping.externalPort},
        {"external_address", Field(mapping.externalAddress)},
        {"internal_client", Field(mapping.internalClient)},
        {"internal_port", mapping.internalPort},
        {"enabled", mapping.enabled},
        {"description", Field(mapping.description)},
        {"lease_seconds", mapping.leaseSeconds == kLeaseUnknown
                              ? nlohmann::json()
                              : nlohmann::json(mapping.leaseSeconds)},
    };
}

void PrintJson(std::ostream& out, const nlohmann::json& document) {
    out << document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n"
        << std::flush;
}
