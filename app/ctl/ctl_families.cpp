/*
 * Decides which address families a command covers, and runs the IPv6 half of a one-shot open or
 * close. ReadFamilies turns --ipv4-only, --ipv6-only and the IPv6 setting into CtlFamilies.
 * OpenIpv6Half and CloseIpv6Half hand the ports to EachProtocol, which splits them into one comma
 * list per protocol and sends each list along the way the forwarder took. Said writes every report
 * to err and decides, from the report's outcome and ipv6Only, whether that half failed.
 */
#include "app/ctl/ctl_families.h"

#include "app/ctl/ctl_session.h"
#include "portmap/ipv6_openings.h"
#include "portmap/pinhole_openings.h"
#include "app/commands/router_protocol.h"
#include "app/ipv6_setting.h"
#include "foundation/text_catalogue.h"

namespace {

constexpr char kIpv4Only[] = "--ipv4-only";
constexpr char kIpv6Only[] = "--ipv6-only";

// "8000,8001" of the ports of one protocol; "" when none.
std::string PortsOf(const std::vector<PortProtocol>& ports, const std::string& protocol) {
    // For example, 8000/TCP, 53/UDP and 8001/TCP give "8000,8001" for "TCP" and "53" for "UDP".
    std::string list;
    for (const PortProtocol& port : ports) {
        if (port.protocol != protocol) continue;
        list += (list.empty() ? "" : ",") + std::to_string(port.port);
    }
    return list;
}

// Says the report; true unless it failed, or IPv6 alone was asked of a line
// that does not offer it.
bool Said(CtlStreams& streams, const portmap::Ipv6Report& report, const CtlFamilies& families) {
    // Not offered is a failure only when IPv6 was named alone; with IPv4 alongside, it is only a
    // note on err and is not made a complaint.
    bool failed = report.outcome == portmap::FamilyOutcome::kFailed ||
                  (report.outcome == portmap::FamilyOutcome::kNotOffered && families.ipv6Only);
    if (failed) {
        Complain(streams, report.text);
    } else {
        streams.err << Utf8(report.text) << "\n" << std::flush;
    }
    return !failed;
}

// Runs the half for each protocol that has ports, on the forwarder's way.
template <typename Half>
bool EachProtocol(CtlStreams& streams, const portmap::Forwarder& forwarder,
                  const std::vector<PortProtocol>& ports, const CtlFamilies& families, Half half) {
    // The IPv6 half goes the same way as the IPv4 half: the gateway when the forwarder took it,
    // UPnP IGD otherwise.
    portmap::Way way = forwarder.GatewayWay() ? portmap::Way::kGateway : portmap::Way::kUpnpIgd;
    bool done = true;
    // TCP goes before UDP. A protocol with no ports sends nothing, and a failure for one protocol
    // does not skip the other.
    for (const char* protocol : {"TCP", "UDP"}) {
        std::string list = PortsOf(ports, protocol);
        if (!list.empty() && !Said(streams, half(way, list, protocol), families)) done = false;
    }
    return done;
}

}  // namespace

std::vector<CtlOption> FamilyOptions() {
    return {{kIpv4Only, nullptr, TrKey("IPv4だけを開放・閉鎖します")},
            {kIpv6Only, nullptr, TrKey("IPv6だけを開放・閉鎖します(設定/IPv6によらず)")}};
}

bool ReadFamilies(const CtlArguments& arguments, bool ipv6ByDefault, CtlFamilies* families,
                  std::string* error) {
    // Giving both options together fails before the setting is even read.
    if (arguments.Has(kIpv4Only) && arguments.Has(kIpv6Only)) {
        *error = Tr("--ipv4-only と --ipv6-only は一緒に使えません");
        return false;
    }
    Ipv6Setting setting = ReadIpv6Setting(ipv6ByDefault);
    // A bad setting matters only when IPv6 could be used, so --ipv4-only gets past it but
    // --ipv6-only does not.
    if (setting == Ipv6Setting::kInvalid && !arguments.Has(kIpv4Only)) {
        *error = Ipv6SettingInvalid();
        return false;
    }
    // --ipv6-only gives IPv6 alone and --ipv4-only gives IPv4 alone; with neither, IPv4 is covered
    // and IPv6 is added only when the setting reads kOn.
    families->ipv6Only = arguments.Has(kIpv6Only);
    families->ipv4 = !families->ipv6Only;
    families->ipv6 =
        families->ipv6Only || (!arguments.Has(kIpv4Only) && setting == Ipv6Setting::kOn);
    return true;
}

bool OpenIpv6Half(CtlStreams& streams, const portmap::Forwarder& forwarder,
                  const std::vector<PortProtocol>& ports, const CtlFamilies& families) {
    return EachProtocol(streams, forwarder, ports, families,
                        [](portmap::Way way, const std::string& list, const char* protocol) {
                            // A one-shot pinhole is opened with kOneShotPinholeLease rather than a
                            // kept lease.
                            return portmap::OpenIpv6Ports(portmap::CommandRoute{}, way, list,
                                                          protocol, portmap::kOneShotPinholeLease);
                        });
}

bool CloseIpv6Half(CtlStreams& streams, const portmap::Forwarder& forwarder,
                   const std::vector<PortProtocol>& ports, const CtlFamilies& families) {
    return EachProtocol(streams, forwarder, ports, families,
                        [](portmap::Way way, const std::string& list, const char* protocol) {
                            return portmap::CloseIpv6Ports(way, list, protocol);
                        });
}

// Takes no port list or forwarder: it closes by the router protocol chosen in the settings.
bool CloseAllIpv6(CtlStreams& streams, const CtlFamilies& families) {
    return Said(streams, portmap::CloseAllIpv6Ports(ChosenRouterProtocol()), families);
}
