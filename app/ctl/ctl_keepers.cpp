/*
 * Runs sluicectl keep's keeping engines for both address families side by side. The IPv4 engine is
 * built with the object; the IPv6 engine exists only after StartIpv6 finds this computer's IPv6
 * address, so StartIpv6 must come before Open. Open sends each family's first request. Tick,
 * MsUntilDue and Stop then fan out to whichever engines exist, and Report adds the family lead to
 * events only while both families are in use.
 */
#include "app/ctl/ctl_keepers.h"

#include <algorithm>

#include "app/ctl/ctl_session.h"
#include "app/keeping/keeping.h"
#include "app/settings_keys.h"
#include "foundation/settings.h"
#include "net/own_ipv6_address.h"

namespace {

// A pinhole's keeping takes leases shorter than a port mapping's.
constexpr int kShortestPinholeLease = 30;

}  // namespace

CtlKeepers::CtlKeepers(portmap::Forwarder& forwarder, keep::Clock clock,
                       keep::KeepSettings settings,
                       std::function<void(const keep::KeepEvent&)> report)
    : forwarder_(forwarder),
      clock_(clock),
      settings_(settings),
      report_(std::move(report)),
      ipv4_(*forwarder.Ipv4(), clock, settings,
            [this](const keep::KeepEvent& event) { Report("IPv4: ", event); }) {
    // The IPv4 engine is given the forwarder's keeper claims for this port.
    ipv4_.SetClaims(&forwarder.KeeperClaimsHere());
}

void CtlKeepers::Report(const char* family, const keep::KeepEvent& event) {
    // With both families running, an IPv6 event whose text is T reaches report as "IPv6: T"; with
    // one family, the event passes unchanged.
    if (!ipv6_ || !ipv4Used_) {
        report_(event);
        return;
    }
    keep::KeepEvent led = event;
    led.text = family + event.text;
    report_(led);
}

bool CtlKeepers::StartIpv6(CtlStreams& streams, bool only) {
    ipv6Only_ = only;
    portmap::FamilyFound found = forwarder_.FindIpv6(glb_Settings.Get(kIpv6AddressKey));
    if (found.state != portmap::FamilyOutcome::kDone) {
        // Under only, or when the search failed, IPv6 becomes a complaint and the keep stops. Not
        // offered alongside IPv4 is only a note, and ipv6_ stays null so IPv4 goes on alone.
        if (only || found.state == portmap::FamilyOutcome::kFailed) {
            Complain(streams, "IPv6: " + found.text);
            return false;
        }
        streams.err << Utf8("IPv6: " + found.text) << "\n" << std::flush;
        return true;
    }
    ipv6Address_ = found.address;
    keep::KeepSettings settings = settings_;
    // Pinholes take their own lease, read with the IPv4 lease passed in, and a shorter floor of
    // kShortestPinholeLease seconds.
    settings.leaseSeconds = ReadPinholeLease(settings_.leaseSeconds);
    settings.shortestLease = kShortestPinholeLease;
    ipv6_ = std::make_unique<keep::KeepingEngine>(
        *forwarder_.Ipv6(), clock_, settings,
        [this](const keep::KeepEvent& event) { Report("IPv6: ", event); });
    return true;
}

int CtlKeepers::Open(const portmap::MappingRequest& ipv4, bool ipv4Kept, bool follow,
                     CtlStreams& streams) {
    // Set before opening, so Report knows from the first event whether to lead with the family.
    ipv4Used_ = ipv4Kept;
    if (ipv4Kept) {
        portmap::MapResult first;
        ipv4_.Open(ipv4, follow, &first);
        // Another keeper of the port is a usage fault: nothing was sent.
        if (first.status == portmap::MapStatus::kHeld) return kCtlUsage;
        if (first.status != portmap::MapStatus::kOk) return kCtlRouterFailed;
    }
    // The IPv6 request is sent only when StartIpv6 built an engine.
    return ipv6_ ? OpenIpv6(ipv4, streams) : kCtlDone;
}

int CtlKeepers::OpenIpv6(const portmap::MappingRequest& ipv4, CtlStreams& streams) {
    portmap::MappingRequest request = ipv4;
    request.lanAddress = ipv6Address_;
    // The IPv6 request keeps the LAN port on both sides: LAN 8000 asked as external 18000 on IPv4
    // is asked as 8000 on IPv6.
    request.externalPort = ipv4.lanPort;
    portmap::MapResult first;
    // follow is always false for the IPv6 engine.
    ipv6_->Open(request, false, &first);
    if (first.status == portmap::MapStatus::kOk) return kCtlDone;
    // Not offered is forgiven only when IPv4 is kept too and the IPv6 engine holds nothing yet.
    if (first.status != portmap::MapStatus::kNotOffered || ipv6Only_ || ipv6_->HeldCount() > 0)
        return kCtlRouterFailed;
    // A gateway that speaks NAT-PMP only offers no IPv6: IPv4 goes on alone.
    streams.err << Utf8("IPv6: " + first.text) << "\n" << std::flush;
    // Dropping the engine makes Tick, MsUntilDue and Stop skip IPv6, and ends the family lead in
    // Report.
    ipv6_.reset();
    return kCtlDone;
}

void CtlKeepers::Tick() {
    ipv4_.Tick();
    if (ipv6_) ipv6_->Tick();
}

int64_t CtlKeepers::MsUntilDue() const {
    int64_t due = ipv4_.MsUntilDue();
    // Takes the earlier of the two engines' due times.
    if (ipv6_) due = std::min(due, ipv6_->MsUntilDue());
    return due;
}

// Only the IPv4 engine follows LAN address changes; the IPv6 engine keeps the address StartIpv6
// found.
void CtlKeepers::SetLanAddress(const std::string& address) {
    ipv4_.SetLanAddress(address);
}

bool CtlKeepers::Stop() {
    bool closed = ipv4_.Stop().empty();
    // The IPv6 engine is stopped even when the IPv4 engine left something open.
    if (ipv6_ && !ipv6_->Stop().empty()) closed = false;
    return closed;
}
