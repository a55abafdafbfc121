/*
 * Chooses, for one run, the mapper of each address family from the way found to the router, and
 * sends one-shot opens and closes to that way. Find must come first: it sets found_, replaces the
 * IPv4 mapper, drops any IPv6 one until FindIpv6 succeeds, and makes the claims for the gateway's
 * address. On the UPnP way a one-shot request goes through the IPv4 mapper. On the gateway way it
 * goes to pcp's kept gateway mappings, whose int codes GatewayResult turns into a MapResult.
 */
#include "portmap/forwarder.h"

#include "foundation/text_catalogue.h"
#include "net/own_ipv6_address.h"
#include "portmap/gateway_mapping.h"
#include "portmap/pcp_mapper.h"
#include "portmap/pinhole_mapper.h"
#include "portmap/upnp_mapper.h"
#include "upnp/device_description.h"
#include "upnp/pinhole.h"

namespace portmap {

namespace {

MapResult WithStatus(MapStatus status, const std::string& text = std::string()) {
    MapResult result;
    result.status = status;
    result.text = text;
    return result;
}

// A result of the gateway's kept mappings (portmap/gateway_mapping.h).
MapResult GatewayResult(int result, const std::string& message, int externalPort) {
    // Any code not listed, kMappingNoGateway among them, counts as a lost router. The requested
    // port is reported as granted because AddOne refuses a mapping whose granted port differs.
    switch (result) {
        case pcp::kMappingDone: {
            MapResult done = WithStatus(MapStatus::kOk, message);
            done.externalPort = externalPort;
            return done;
        }
        case pcp::kMappingRefused:
            return WithStatus(MapStatus::kRefused, message);
        case pcp::kMappingNotOffered:
            return WithStatus(MapStatus::kNotOffered, message);
        default:
            return WithStatus(MapStatus::kRouterLost, message);
    }
}

pcp::Family GatewayFamily(const MappingRequest& request) {
    return request.lanAddress.find(':') == std::string::npos ? pcp::Family::kIpv4
                                                             : pcp::Family::kIpv6;
}

FamilyFound Family(FamilyOutcome state, const std::string& address, const std::string& text) {
    FamilyFound found;
    found.state = state;
    found.address = address;
    found.text = text;
    return found;
}

// The router's IPv6 firewall for the named address (or the chosen one).
FamilyFound PinholeFamily(const std::string& named) {
    // The search is skipped only when the firewall service is already ready for exactly the named
    // address. An empty name always searches again.
    bool ready = glb_PinholeState == kPinholeReady && !named.empty() && glb_PinholeAddress == named;
    if (!ready && FindPinholeService(named) != kPinholeReady) {
        // Whether the firewall is missing or failed is read from the state the search left, not
        // from its return value.
        FamilyOutcome state = glb_PinholeState == kPinholeNotOffered ? FamilyOutcome::kNotOffered
                                                                   : FamilyOutcome::kFailed;
        return Family(state, std::string(), glb_PinholeMessage);
    }
    // The address serves as both the opened address and the text shown.
    return Family(FamilyOutcome::kDone, glb_PinholeAddress, glb_PinholeAddress);
}

// The address the gateway maps: the named one, or the chosen global one.
FamilyFound GatewayFamily(const std::string& named) {
    ChosenIpv6 chosen = ChooseIpv6For(named);
    if (chosen.Usable()) return Family(FamilyOutcome::kDone, chosen.address, chosen.address);
    // Only "no global address" counts as not offered. Every other unusable choice is a failure
    // that keeps the chosen address and its problem text.
    bool none = chosen.found == platform::Ipv6AddressFound::kNoGlobal;
    return Family(none ? FamilyOutcome::kNotOffered : FamilyOutcome::kFailed, chosen.address,
                  chosen.problem);
}

}  // namespace

Forwarder::Forwarder(WayChoice choice, std::string store)
    : choice_(choice), store_(std::move(store)) {}

Forwarder::~Forwarder() = default;

const WayFound& Forwarder::Find(RouterPace pace) {
    found_ = FindWay(choice_, pace);
    // A mapper from an earlier Find is dropped here. IPv6 stays null until FindIpv6 is called
    // again.
    ipv4_.reset();
    ipv6_.reset();
    // With no way found, GatewayWay is still true unless only UPnP is allowed, so a keeping run
    // always has an IPv4 mapper to retry with.
    if (GatewayWay()) {
        ipv4_ = std::make_unique<PcpMapper>();
    } else {
        ipv4_ = std::make_unique<UpnpMapper>();
    }
    // Made after found_ is set, because GatewayAddress depends on the way. KeeperClaimsHere
    // dereferences this pointer, so it must not be called before Find.
    claims_ = std::make_unique<KeeperClaims>(store_, GatewayAddress());
    // Records kGateway or kUpnpIgd even when no way was found, following the mapper that was made.
    RecordWayUsed(GatewayWay() ? Way::kGateway : Way::kUpnpIgd);
    return found_;
}

bool Forwarder::GatewayWay() const {
    return found_.way == Way::kGateway ||
           (found_.way == Way::kNone && choice_ != WayChoice::kUpnpOnly);
}

std::string Forwarder::GatewayAddress() const {
    // On the gateway way this is pcp's IPv4 gateway (the test one, or the default route's);
    // otherwise it is the host the UPnP search found.
    return GatewayWay() ? pcp::ChosenGateway(pcp::Family::kIpv4) : glb_RouterHost;
}

Claims& Forwarder::KeeperClaimsHere() {
    return *claims_;
}

Mapper* Forwarder::Ipv4() {
    return ipv4_.get();
}

FamilyFound Forwarder::FindIpv6(const std::string& named) {
    bool gateway = GatewayWay();
    FamilyFound found = gateway ? GatewayFamily(named) : PinholeFamily(named);
    // When the family is not ready, ipv6_ is left as it was.
    if (found.state != FamilyOutcome::kDone) return found;
    if (gateway) {
        ipv6_ = std::make_unique<PcpMapper>();
    } else {
        ipv6_ = std::make_unique<PinholeMapper>(store_);
    }
    return found;
}

Mapper* Forwarder::Ipv6() {
    return ipv6_.get();
}

MapResult Forwarder::Open(const MappingRequest& request) {
    // Index 0 is passed to the mapper for this one-shot request.
    if (found_.way == Way::kUpnpIgd) return ipv4_->Add(0, request);
    if (found_.way == Way::kNone) return WithStatus(MapStatus::kRouterLost, found_.text);
    std::string message;
    // The ports go as decimal text because the gateway calls take port lists.
    int result =
        pcp::AddGatewayMappings(std::to_string(request.externalPort), request.protocol,
                                std::to_string(request.lanPort), request.lanAddress, &message);
    return GatewayResult(result, message, request.externalPort);
}

MapResult Forwarder::Close(const MappingRequest& request) {
    if (found_.way == Way::kUpnpIgd) return ipv4_->Remove(0, request);
    if (found_.way == Way::kNone) return WithStatus(MapStatus::kRouterLost, found_.text);
    std::string message;
    // The family is taken from the colon test on request.lanAddress, so an IPv6 LAN address closes
    // the IPv6 mappings.
    int result = pcp::DeleteGatewayMappings(std::to_string(request.externalPort), request.protocol,
                                            &message, GatewayFamily(request));
    return GatewayResult(result, message, request.externalPort);
}

}  // namespace portmap
