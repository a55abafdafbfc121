/*
 * Builds the three SOAP actions that keep a mapping open on the IGD session's control URL, and
 * turns each answer into an IgdReply. AddKey fills the arguments that name a mapping, and Send
 * posts the request and reads any fault. RouterNumber checks the numbers read back from an entry.
 * Nothing here changes the session: with none, no request is sent and the reply keeps status 0.
 */
#include "upnp/mapping_actions.h"

#include "foundation/trace.h"
#include "upnp/igd_session.h"
#include "upnp/soap_request.h"

namespace {

constexpr int kSuccess = 200;

// The mappers' actions keep ports open for long runs: they never load the
// HTTP library.
IgdReply Send(SoapRequest& request, const char* action) {
    IgdReply reply;
    request.CarryByOwnClient();
    // Without a session (glb_IgdState other than 1), the reply keeps httpStatus 0, which
    // Answered() reads as no answer.
    if (glb_IgdState != 1) {
        Trace(action, "no router session");
        return reply;
    }
    reply.httpStatus = request.Invoke(glb_ControlURL);
    // A fault is read only from a real answer that is not 200. A status of 0 or below leaves fault
    // and explanation empty.
    if (reply.httpStatus != kSuccess && reply.httpStatus > 0) {
        ReadSoapFault(request.ResponseText(), reply.fault);
        reply.explanation = FaultExplanation(request.ResponseText());
    }
    Trace(action, glb_ControlURL, reply.httpStatus == kSuccess ? 0 : reply.fault.code);
    return reply;
}

// These three arguments name a mapping. An empty NewRemoteHost stands for any remote host.
void AddKey(SoapRequest& request, const std::string& protocol, int externalPort) {
    request.AddArgument("NewRemoteHost", "", "string");
    request.AddArgument("NewExternalPort", std::to_string(externalPort), "ui2");
    request.AddArgument("NewProtocol", protocol, "string");
}

}  // namespace

int RouterNumber(const std::string& text) {
    size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) return -1;
    size_t end = text.find_last_not_of(" \t\r\n") + 1;
    // More than ten characters between the blanks are refused before summing, so the sum stays
    // below 10^10 and the long long cannot overflow. For example, " 3600\r\n" gives 3600 and
    // "4294967295" gives -1.
    if (end - start > 10) return -1;
    long long value = 0;
    for (size_t i = start; i < end; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value > 0x7fffffff ? -1 : static_cast<int>(value);
}

IgdReply AddMappingWithLease(const IgdMapping& mapping) {
    SoapRequest request(glb_ServiceType, "AddPortMapping");
    AddKey(request, mapping.protocol, mapping.externalPort);
    request.AddArgument("NewInternalPort", std::to_string(mapping.internalPort), "ui2");
    request.AddArgument("NewInternalClient", mapping.internalClient, "string");
    request.AddArgument("NewEnabled", "1", "ui2");
    request.AddArgument("NewPortMappingDescription", mapping.description, "string");
    request.AddArgument("NewLeaseDuration", std::to_string(mapping.leaseSeconds), "ui4");
    return Send(request, "AddMappingWithLease()");
}

IgdReply GetSpecificPortMappingEntry(const std::string& protocol, int externalPort,
                                     IgdMapping* entry) {
    SoapRequest request(glb_ServiceType, "GetSpecificPortMappingEntry");
    AddKey(request, protocol, externalPort);
    IgdReply reply = Send(request, "GetSpecificPortMappingEntry()");
    // *entry is touched only on a 200 answer. Protocol and port are copied from the question, and
    // a missing or malformed port or lease becomes -1.
    if (!reply.Done()) return reply;
    entry->protocol = protocol;
    entry->externalPort = externalPort;
    entry->internalPort = RouterNumber(request.GetResponseValue("NewInternalPort"));
    entry->internalClient = request.GetResponseValue("NewInternalClient");
    entry->description = request.GetResponseValue("NewPortMappingDescription");
    entry->leaseSeconds = RouterNumber(request.GetResponseValue("NewLeaseDuration"));
    return reply;
}

IgdReply DeleteMapping(const std::string& protocol, int externalPort) {
    SoapRequest request(glb_ServiceType, "DeletePortMapping");
    AddKey(request, protocol, externalPort);
    return Send(request, "DeleteMapping()");
}
