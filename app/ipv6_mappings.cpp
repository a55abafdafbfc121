/*
 * Routes the IPv6 half of open, close and close-all either to PCP mappings at the gateway or to
 * IGD pinholes. Open and close follow the way the IPv4 half used, by testing whether
 * glb_RouterProtocolUsed equals kPcpName. Close-all decides instead from the chosen router
 * protocol and from whether any IPv6 PCP mappings are kept. Each PCP result code is turned into a
 * FamilyOutcome, and each message is prefixed "IPv6: ".
 */
#include "app/ipv6_mappings.h"

#include "app/router_protocol.h"
#include "foundation/settings.h"
#include "foundation/text_catalogue.h"
#include "foundation/trace.h"
#include "pcp/gateway_mapping.h"
#include "platform/ipv6_address.h"

namespace {

Ipv6Report Report(FamilyOutcome outcome, const std::string& text) {
    return Ipv6Report{outcome, "IPv6: " + text};
}

// Any code other than done or not offered counts as a failure.
FamilyOutcome OutcomeOf(int result) {
    if (result == pcp::kMappingDone) return FamilyOutcome::kDone;
    return result == pcp::kMappingNotOffered ? FamilyOutcome::kNotOffered : FamilyOutcome::kFailed;
}

bool ThroughGateway() {
    return glb_RouterProtocolUsed == kPcpName;
}

}  // namespace

Ipv6Report OpenIpv6Mappings(const std::string& ports, const std::string& protocol) {
    // 設定/IPv6Address, when set, overrides the address the platform finds.
    std::string address = glb_Settings.Get(kIpv6AddressKey);
    if (address.empty()) address = platform::GlobalIpv6Address();
    // Having no global address is reported as not offered rather than failed; a value that is set
    // but is not IPv6 counts as failed.
    if (address.empty()) {
        return Report(FamilyOutcome::kNotOffered,
                      Tr("このコンピューターにはグローバルIPv6アドレスがありません"));
    }
    if (!pcp::IsIpv6Address(address))
        return Report(FamilyOutcome::kFailed, address + Tr("はIPv6アドレスではありません"));
    ShowGatewayProgress("IPv6 " + ports, protocol);
    std::string message;
    // The same port list is passed as both the external and the internal ports, so each LAN port
    // equals its external port.
    int result = pcp::AddGatewayMappings(ports, protocol, ports, address, &message);
    Trace("OpenIpv6Mappings()", message, result);
    return Report(OutcomeOf(result), message);
}

Ipv6Report CloseIpv6Mappings(const std::string& ports, const std::string& protocol) {
    // When no IPv6 PCP mappings are kept, the result is done and no request is sent.
    if (pcp::KeptMappingCount(pcp::Family::kIpv6) == 0)
        return Report(FamilyOutcome::kDone, Tr("PCPで開放したIPv6のポートはありません"));
    std::string message;
    int result = pcp::DeleteGatewayMappings(ports, protocol, &message, pcp::Family::kIpv6);
    Trace("CloseIpv6Mappings()", message, result);
    return Report(OutcomeOf(result), message);
}

Ipv6Report CloseAllIpv6Mappings() {
    if (pcp::KeptMappingCount(pcp::Family::kIpv6) == 0)
        return Report(FamilyOutcome::kDone, Tr("PCPで開放したIPv6のポートはありません"));
    std::string message;
    int result = pcp::DeleteAllGatewayMappings(&message, pcp::Family::kIpv6);
    Trace("CloseAllIpv6Mappings()", message, result);
    return Report(OutcomeOf(result), message);
}

Ipv6Report OpenIpv6Ports(const std::string& ports, const std::string& protocol, int lease) {
    if (ThroughGateway()) return OpenIpv6Mappings(ports, protocol);
    return OpenPinholes(ports, protocol, lease);
}

Ipv6Report CloseIpv6Ports(const std::string& ports, const std::string& protocol) {
    if (ThroughGateway()) return CloseIpv6Mappings(ports, protocol);
    return ClosePinholes(ports, protocol);
}

Ipv6Report CloseAllIpv6Ports() {
    RouterProtocol chosen = ChosenRouterProtocol();
    // PCP is used for PCP-only. In automatic mode it is used only while IPv6 PCP mappings are
    // kept; every other case closes pinholes.
    bool gateway =
        chosen == RouterProtocol::kPcpOnly ||
        (chosen == RouterProtocol::kAutomatic && pcp::KeptMappingCount(pcp::Family::kIpv6) > 0);
    return gateway ? CloseAllIpv6Mappings() : CloseAllPinholes();
}
