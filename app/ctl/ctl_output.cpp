#include "app/ctl/ctl_output.h"

#include <cstdlib>

#include "app/ctl/ctl_session.h"
#include "foundation/strlist.h"

namespace {

enum RecordField {
    kExternalPortField = 1,
    kProtocolField = 2,
    kInternalPortField = 3,
    kInternalClientField = 4,
    kEnabledField = 5,
    kDescriptionField = 6,
    kLeaseField = 7,
};

std::string LowerProtocol(const std::string& protocol) {
    if (protocol == "TCP") return "tcp";
    if (protocol == "UDP") return "udp";
    return Utf8(protocol);
}

}  // namespace

CtlMapping MappingFromRecord(const std::string& record, const std::string& externalAddress) {
    StrList fields(record.c_str(), "\t");
    CtlMapping mapping;
    mapping.protocol = fields.GetAt(kProtocolField);
    mapping.externalPort = std::atoi(fields.GetAt(kExternalPortField));
    mapping.externalAddress = externalAddress;
    mapping.internalClient = fields.GetAt(kInternalClientField);
    mapping.internalPort = std::atoi(fields.GetAt(kInternalPortField));
    mapping.enabled = std::string(fields.GetAt(kEnabledField)) != "0";
    mapping.description = fields.GetAt(kDescriptionField);
    mapping.leaseSeconds = std::atol(fields.GetAt(kLeaseField));
    return mapping;
}

std::string MappingLine(const std::string& verb, const CtlMapping& mapping, bool withDescription) {
    std::string port = std::to_string(mapping.externalPort);
    std::string line = verb.empty() ? std::string() : verb + " ";
    line += port + "/" + LowerProtocol(mapping.protocol) + "  " + Utf8(mapping.externalAddress) +
            ":" + port + " -> " + Utf8(mapping.internalClient) + ":" +
            std::to_string(mapping.internalPort) + "  lease " +
            std::to_string(mapping.leaseSeconds) + " s";
    if (withDescription) {
        if (!mapping.enabled) line += "  disabled";
        line += "  " + Utf8(mapping.description);
    }
    return line;
}

nlohmann::json MappingJson(const CtlMapping& mapping) {
    return {
        {"protocol", LowerProtocol(mapping.protocol)},
        {"external_port", mapping.externalPort},
        {"external_address", Utf8(mapping.externalAddress)},
        {"internal_client", Utf8(mapping.internalClient)},
        {"internal_port", mapping.internalPort},
        {"enabled", mapping.enabled},
        {"description", Utf8(mapping.description)},
        {"lease_seconds", mapping.leaseSeconds},
    };
}

void PrintJson(std::ostream& out, const nlohmann::json& document) {
    out << document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n"
        << std::flush;
}
