// The keeping engine's one view of a router: a mapper that adds, checks and
// removes one port forwarding at a time, and finds the router again. UPnP
// IGD, PCP/NAT-PMP and IPv6 pinholes each implement it. Mappings are keyed by
// an id that the engine hands out, never by their port text: PCP may grant
// another external port, and a pinhole is known by the router's UniqueID.
#pragma once

#include <string>

namespace portmap {

enum class Transport { kUpnpIgd, kPcp, kNatPmp, kIgdPinhole };

// What the engine wants forwarded. Texts are CP932.
struct MappingRequest {
    std::string protocol;    // "TCP" or "UDP"
    int externalPort = 0;    // 1-65535
    std::string lanAddress;  // dotted IPv4; an IPv6 address for a pinhole
    int lanPort = 0;         // 1-65535
    std::string description;
    int leaseSeconds = 0;  // asked lease; 0 asks for a permanent mapping
};

enum class MapStatus {
    kOk,          // added, renewed, present and ours, or removed
    kMissing,     // Check: the router holds no such mapping
    kConflict,    // the port points at another LAN address (holder says which)
    kRefused,     // the router answered with an error (errorCode, text)
    kRouterLost,  // no answer: the connection failed or timed out
    kNotOffered,  // the router cannot map the request's family at all (IPv6
                  // asked of a gateway that speaks NAT-PMP only)
    kHeld,        // another keeping run keeps this port (text names it);
                  // nothing was sent
};

struct MapResult {
    MapStatus status = MapStatus::kRouterLost;
    int errorCode = 0;            // the router's own code (UPnP 402/718/725..., PCP result); 0 none
    std::string text;             // a failure explained for the user
    int grantedLease = -1;        // seconds the router granted or reports; -1 unknown
    int externalPort = 0;         // the port the router granted
    std::string externalAddress;  // when the router said
    std::string holder;           // kConflict: the LAN address the port points at
};

// What one address family of a command came to, or whether it is ready to
// be opened: the one word the front ends derive their reports from.
enum class FamilyOutcome {
    kDone,        // opened, closed, or ready to open
    kNotOffered,  // the line or the router offers no way to open this family
    kFailed,      // refused, an error, or an address that is not this computer's
};

using MappingId = int;

// Every call returns within its own bounded waits. A mapper may keep state
// for an id (a PCP nonce, a pinhole's UniqueID) from its Add to its Remove.
class Mapper {
  public:
    virtual ~Mapper() = default;
    virtual Transport transport() const = 0;
    // Adds the mapping, or renews it when this computer already holds it.
    virtual MapResult Add(MappingId id, const MappingRequest& request) = 0;
    // Whether the router still holds the mapping for request.lanAddress.
    virtual MapResult Check(MappingId id, const MappingRequest& request) = 0;
    virtual MapResult Remove(MappingId id, const MappingRequest& request) = 0;
    // Whether Check looks a mapping up by making it again (PCP, NAT-PMP):
    // one that it reports missing after a gateway restart is held all the
    // same, and a deletion must still be sent.
    virtual bool CheckMakesAgain() const { return false; }
    // Finds the router again in a fresh session (its control URL, port or
    // epoch may have changed). false, with the reason in text, when none.
    virtual bool Rediscover(std::string* text) = 0;
};

}  // namespace portmap
