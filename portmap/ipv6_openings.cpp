/*
 * Sends the IPv6 half of the open, close and close-all commands either to PCP mappings at the
 * gateway or to the router's UPnP pinholes, following the way the IPv4 half took. Close-all does
 * not follow that way: it checks both kinds of kept openings and lets the WayChoice decide which
 * kind this run can reach. Every path ends in an Ipv6Report, and Joined merges the two kinds'
 * reports.
 */
#include "portmap/ipv6_openings.h"

#include <ctime>
#include <vector>

#include "foundation/text_catalogue.h"
#include "foundation/trace.h"
#include "net/own_ipv6_address.h"
#include "portmap/gateway_mapping.h"
#include "portmap/opening_store.h"
#include "upnp/igd_session.h"

namespace portmap {
namespace {

const char* const kPinholesNotReached =
    TrKey("設定/ProtocolがPCP/NAT-PMPだけなので、UPnPで開いたピンホールを閉じられません");
const char* const kMappingsNotReached =
    TrKey("設定/ProtocolがUPnPだけなので、PCPで開放したIPv6のポートを閉じられません");

// kMappingNotOffered stays distinct, but kMappingNoGateway, kMappingRefused and any other code all
// become kFailed.
FamilyOutcome OutcomeOf(int result) {
    if (result == pcp::kMappingDone) return FamilyOutcome::kDone;
    return result == pcp::kMappingNotOffered ? FamilyOutcome::kNotOffered : FamilyOutcome::kFailed;
}

int64_t Now() {
    return static_cast<int64_t>(std::time(nullptr));
}

// The kept pinholes; false when the store cannot be read.
bool KeptPinholes(std::vector<KeptOpening>* pinholes) {
    // Pinholes are taken from whatever LoadKeptOpenings left, even when the read fails; only the
    // return value reports the failure.
    KeptOpenings kept;
    std::string error;
    bool read = LoadKeptOpenings(KeptOpeningsPath(), &kept, &error);
    for (const KeptOpening& opening : kept.records) {
        if (opening.way == OpeningWay::kPinhole) pinholes->push_back(opening);
    }
    return read;
}

// Whether the store holds pinholes, or cannot be read (the close then names it).
bool PinholesKept() {
    std::vector<KeptOpening> pinholes;
    // An unreadable store counts as holding pinholes, so close-all takes the pinhole branch and
    // reports the store's failure instead of claiming nothing was kept.
    return !KeptPinholes(&pinholes) || !pinholes.empty();
}

// " [address]:port(protocol)" for each kept pinhole whose lease has not run out.
std::string UnlapsedPinholes() {
    std::vector<KeptOpening> pinholes;
    std::string text;
    // A read failure is ignored here: such a store yields no names, and PinholesKept has already
    // routed the close.
    KeptPinholes(&pinholes);
    for (const KeptOpening& p : pinholes) {
        if (p.Lapses() > Now())
            text += " " + PinholeEndpoint(p.lanAddress, p.externalPort, IpProtocolName(p.protocol));
    }
    return text;
}

// Kept openings that 設定/Protocol keeps this run from reaching: each one
// still open is named, and that is a failure.
Ipv6Report NotReached(const char* why, const std::string& open) {
    // When every opening has lapsed, the result is done with no text, and Joined drops it. For
    // example, under kPcpOnly with only lapsed pinholes kept, no line appears and nothing fails.
    if (open.empty()) return Ipv6Report{FamilyOutcome::kDone, ""};
    return Ipv6Said(FamilyOutcome::kFailed, Tr(why) + open);
}

// Both kinds' reports as one: a line each, failed when either failed.
Ipv6Report Joined(const std::vector<Ipv6Report>& reports) {
    Ipv6Report joined{FamilyOutcome::kDone, ""};
    for (const Ipv6Report& report : reports) {
        // A report with no text is skipped even if it failed. Only kFailed taints the joined
        // outcome; kNotOffered does not.
        if (report.text.empty()) continue;
        joined.text += (joined.text.empty() ? "" : "\r\n") + report.text;
        if (report.outcome == FamilyOutcome::kFailed) joined.outcome = FamilyOutcome::kFailed;
    }
    return joined;
}

}  // namespace

Ipv6Report OpenIpv6Mappings(const CommandRoute& route, const std::string& ports,
                            const std::string& protocol) {
    ChosenIpv6 chosen = ChooseSettingsIpv6();
    // When the address is unusable, the report says why, and neither progress nor a request is
    // sent.
    if (!chosen.Usable()) return Ipv6AddressUnusable(chosen);
    const std::string& address = chosen.address;
    if (route.progress) route.progress("IPv6 " + ports, protocol);
    std::string message;
    // The port list is passed as both the WAN and the LAN ports, so each port maps to the same
    // number on this computer's address.
    int result = pcp::AddGatewayMappings(ports, protocol, ports, address, &message);
    Trace("OpenIpv6Mappings()", message, result);
    return Ipv6Said(OutcomeOf(result), message);
}

Ipv6Report CloseIpv6Mappings(const std::string& ports, const std::string& protocol) {
    // When nothing is kept, including when the file cannot be read, the result is done and no
    // request is sent.
    if (pcp::KeptMappingCount(pcp::Family::kIpv6) == 0)
        return Ipv6Said(FamilyOutcome::kDone, Tr("PCPで開放したIPv6のポートはありません"));
    std::string message;
    int result = pcp::DeleteGatewayMappings(ports, protocol, &message, pcp::Family::kIpv6);
    Trace("CloseIpv6Mappings()", message, result);
    return Ipv6Said(OutcomeOf(result), message);
}

Ipv6Report CloseAllIpv6Mappings() {
    if (pcp::KeptMappingCount(pcp::Family::kIpv6) == 0)
        return Ipv6Said(FamilyOutcome::kDone, Tr("PCPで開放したIPv6のポートはありません"));
    std::string message;
    int result = pcp::DeleteAllGatewayMappings(&message, pcp::Family::kIpv6);
    Trace("CloseAllIpv6Mappings()", message, result);
    return Ipv6Said(OutcomeOf(result), message);
}

Ipv6Report OpenIpv6Ports(const CommandRoute& route, Way way, const std::string& ports,
                         const std::string& protocol, int lease) {
    // With no way found, nothing is asked: the IPv4 half's reason stands.
    if (way == Way::kNone) return Ipv6Said(FamilyOutcome::kFailed, glb_IgdMessage);
    // The gateway way goes to PCP; every other way goes to pinholes with the given lease.
    if (way == Way::kGateway) return OpenIpv6Mappings(route, ports, protocol);
    return OpenPinholes(ports, protocol, lease);
}

Ipv6Report CloseIpv6Ports(Way way, const std::string& ports, const std::string& protocol) {
    if (way == Way::kNone) return Ipv6Said(FamilyOutcome::kFailed, glb_IgdMessage);
    if (way == Way::kGateway) return CloseIpv6Mappings(ports, protocol);
    return ClosePinholes(ports, protocol);
}

Ipv6Report CloseAllIpv6Ports(WayChoice chosen) {
    bool pinholes = PinholesKept();
    bool mappings = pcp::KeptMappingCount(pcp::Family::kIpv6) > 0;
    // When nothing of either kind is kept, the chosen way's close-all gives its own "none"
    // message: PCP-only asks the mappings, and any other choice asks the pinholes.
    if (!pinholes && !mappings)
        return chosen == WayChoice::kPcpOnly ? CloseAllIpv6Mappings() : CloseAllPinholes();
    std::vector<Ipv6Report> reports;
    if (pinholes) {
        reports.push_back(chosen == WayChoice::kPcpOnly
                              ? NotReached(kPinholesNotReached, UnlapsedPinholes())
                              : CloseAllPinholes());
    }
    if (mappings) {
        // For example, under kUpnpOnly with one unlapsed IPv6 mapping kept, the pinholes are
        // closed but the mapping is named and the joined result fails.
        reports.push_back(
            chosen == WayChoice::kUpnpOnly
                ? NotReached(kMappingsNotReached, pcp::UnlapsedMappingNames(pcp::Family::kIpv6))
                : CloseAllIpv6Mappings());
    }
    return Joined(reports);
}

bool Ipv6OpeningsKept() {
    return PinholesKept() || pcp::KeptMappingCount(pcp::Family::kIpv6) > 0;
}

}  // namespace portmap
