// The forwarding core's entry for every front end that opens ports for this
// computer: the way is found once (portmap/way_finder.h), and each address
// family gets the mapper of that way. IPv4 goes through the router's UPnP IGD
// port mappings or the gateway's PCP/NAT-PMP mappings; IPv6 through the
// router's IPv6 firewall (IGD pinholes) on the UPnP way, or through PCP at
// the default IPv6 route's gateway on the other. A keeping run holds the
// mappers; a one-shot open or close asks once, and the gateway's mappings
// it makes are kept in the settings folder, as the switches keep theirs.
#pragma once

#include <memory>
#include <string>

#include "portmap/keeper_claims.h"
#include "portmap/mapper.h"
#include "portmap/way_finder.h"

namespace portmap {

struct FamilyFound {
    FamilyOutcome state = FamilyOutcome::kFailed;  // kDone: ready to open
    std::string address;  // the IPv6 address opened, when ready
    std::string text;     // why not, for the user (CP932)
};

class Forwarder {
  public:
    // store: the store of openings (portmap/opening_store.h): the pinholes'
    // UniqueIDs and the keepers' claims.
    Forwarder(WayChoice choice, std::string store);
    ~Forwarder();
    Forwarder(const Forwarder&) = delete;
    Forwarder& operator=(const Forwarder&) = delete;

    // Finds the way at pace; the mappers follow it. With no way found, a
    // keeping run still holds a mapper that finds its router again later:
    // the UPnP one when 設定/Protocol allows UPnP alone, the gateway's
    // otherwise.
    const WayFound& Find(RouterPace pace);
    Way way() const { return found_.way; }
    // Whether the mappers go to the PCP/NAT-PMP gateway.
    bool GatewayWay() const;
    // The address of the router or gateway the mappers go to.
    std::string GatewayAddress() const;
    // This run's claims on the ports it keeps at that router or gateway,
    // for a keeping engine; Find must have run.
    Claims& KeeperClaimsHere();

    // The IPv4 mapper; null before Find.
    Mapper* Ipv4();
    // Finds the IPv6 address to open (named, or this computer's chosen
    // global one) and, on the UPnP way, the router's IPv6 firewall; Ipv6()
    // is its mapper once ready.
    FamilyFound FindIpv6(const std::string& named);
    Mapper* Ipv6();

    // One-shot opens and closes: UPnP IGD through the IPv4 mapper; the
    // gateway's mappings are kept for a later run. externalPort of the
    // result is the port the router granted.
    MapResult Open(const MappingRequest& request);
    MapResult Close(const MappingRequest& request);

  private:
    WayChoice choice_;
    std::string store_;
    WayFound found_;
    std::unique_ptr<Mapper> ipv4_;
    std::unique_ptr<Mapper> ipv6_;
    std::unique_ptr<KeeperClaims> claims_;
};

}  // namespace portmap
