// The port-mapping actions that keep one mapping open over time, with typed
// results: AddPortMapping with a lease (NewLeaseDuration as ui4, which holds
// a week of seconds), GetSpecificPortMappingEntry and DeletePortMapping. Each
// goes to the IGD session's router as it stands (glb_ControlURL,
// glb_ServiceType) and never starts a session itself. The SOAP fault of a
// refusal comes back as its code, never searched for in the body.
#pragma once

#include <string>

#include "upnp/soap_fault.h"

struct IgdMapping {
    std::string protocol;  // "TCP" or "UDP"
    int externalPort = 0;
    int internalPort = 0;
    std::string internalClient;
    std::string description;
    int leaseSeconds = 0;  // 0: permanent; -1 when the router's answer held none
};

struct IgdReply {
    // The answer's HTTP status: 200 done; 0 or below, no answer came (no
    // session, the connection failed or timed out).
    int httpStatus = 0;
    SoapFault fault;          // the router's UPnP error, when it gave one
    std::string explanation;  // FaultExplanation of the answer, for the user

    bool Done() const { return httpStatus == 200; }
    bool Answered() const { return httpStatus > 0; }
};

// UPnP error codes the keeping of a mapping reacts to.
constexpr int kUpnpNoSuchEntry = 714;
constexpr int kUpnpConflict = 718;
constexpr int kUpnpOnlyPermanentLease = 725;
constexpr int kUpnpInvalidArgs = 402;

// A number in a router's answer (a port, a lease): decimal digits, blanks
// around them allowed, at most 2^31-1; -1 for anything else, so that a
// hostile answer cannot overflow it.
int RouterNumber(const std::string& text);

IgdReply AddMappingWithLease(const IgdMapping& mapping);
// Fills *entry (internal port and client, description, remaining lease) from
// the router's entry for the external port and protocol.
IgdReply GetSpecificPortMappingEntry(const std::string& protocol, int externalPort,
                                     IgdMapping* entry);
IgdReply DeleteMapping(const std::string& protocol, int externalPort);
