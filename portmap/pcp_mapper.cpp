/*
 * Implements Mapper over one PCP/NAT-PMP gateway client. The client is rebuilt when the LAN
 * address changes, and dropped along with the chosen gateway when the address family changes.
 * held_ keeps, for each id the gateway granted, its nonce, protocol variant, request and lifetime,
 * so renewals and deletions reuse the same nonce. lost_ marks ids whose mappings a gateway restart
 * erased. Send is the one place that talks to the gateway: Add asks for the request's lease,
 * Remove for a lifetime of 0, and Check adds again. Once a reply comes over PCP or NAT-PMP, later
 * sends for that id use that protocol only.
 */
#include "portmap/pcp_mapper.h"

#include <atomic>

#include "foundation/text_catalogue.h"
#include "foundation/trace.h"
#include "pcp/gateway_probe.h"
#include "pcp/kept_mappings.h"
#include "portmap/gateway_mapping.h"

namespace portmap {

namespace {

// What a lease of 0 (permanent) asks for: neither protocol has permanence.
constexpr uint32_t kPermanentLifetime = pcp::kOpenLifetime;

MapResult WithStatus(MapStatus status, const std::string& text = std::string()) {
    MapResult result;
    result.status = status;
    result.text = text;
    return result;
}

pcp::Family FamilyOf(const std::string& address) {
    return pcp::IsIpv6Address(address) ? pcp::Family::kIpv6 : pcp::Family::kIpv4;
}

}  // namespace

PcpMapper::PcpMapper(std::string gateway, int port)
    : fixedGateway_(std::move(gateway)), port_(port), gateway_(fixedGateway_) {}

// The gateway of the last LAN address's family (IPv4 before any).
std::string PcpMapper::DefaultGateway() const {
    if (!fixedGateway_.empty()) return fixedGateway_;
    return pcp::ChosenGateway(FamilyOf(lanAddress_));
}

int PcpMapper::GatewayPort() const {
    return fixedGateway_.empty() ? pcp::ChosenGatewayPort(FamilyOf(lanAddress_)) : port_;
}

pcp::GatewayClient& PcpMapper::Client(const std::string& lanAddress) {
    // Switching between IPv4 and IPv6 drops the client and the gateway chosen for the other
    // family.
    if (pcp::IsIpv6Address(lanAddress) != pcp::IsIpv6Address(lanAddress_)) {
        gateway_ = fixedGateway_;
        client_.reset();
    }
    // A new client is made when there is none or the LAN address differs; gateway_ is chosen only
    // when empty, so one found by Rediscover is kept.
    if (!client_ || lanAddress != lanAddress_) {
        lanAddress_ = lanAddress;
        if (gateway_.empty()) gateway_ = DefaultGateway();
        client_ = std::make_unique<pcp::GatewayClient>(gateway_, lanAddress, GatewayPort());
    }
    return *client_;
}

// A restarted gateway lost every mapping: each is reported missing once.
void PcpMapper::NoteRestart() {
    if (!client_ || !client_->TakeGatewayRestart()) return;
    Trace("PcpMapper gateway restarted", gateway_);
    // Every id held at that moment is marked, and Check reports each as missing once.
    for (const auto& held : held_) lost_.insert(held.first);
}

MapResult PcpMapper::Send(MappingId id, const MappingRequest& request, uint32_t lifetime) {
    pcp::MapRequest map;
    if (!pcp::ProtocolFromName(request.protocol, &map.protocol)) {
        return WithStatus(MapStatus::kRefused, request.protocol + Tr("はTCPでもUDPでもありません"));
    }
    auto found = held_.find(id);
    Held held;
    // A known id reuses its nonce and the protocol its last reply came by; a new id gets a fresh
    // nonce.
    if (found != held_.end())
        held = found->second;
    else
        held.nonce = pcp::NewNonce();
    map.internalPort = request.lanPort;
    map.externalPort = request.externalPort;
    map.lifetime = lifetime;
    map.nonce = held.nonce;
    pcp::GatewayClient& client = Client(request.lanAddress);
    if (client.gateway().empty()) {
        // The client is dropped so that the next call chooses a gateway again.
        client_.reset();
        return WithStatus(MapStatus::kRouterLost, Tr("既定のゲートウェイがありません"));
    }
    pcp::Reply reply = client.Map(map, held.protocols);
    NoteRestart();
    MapResult result;
    result.errorCode = reply.answer.result;
    result.text = reply.text;
    // Only kDone goes on to record the mapping; every other outcome returns without touching
    // held_, so a failed first Add leaves the id unknown and a retry gets a new nonce.
    switch (reply.outcome) {
        case pcp::Outcome::kDone:
            result.status = MapStatus::kOk;
            break;
        case pcp::Outcome::kRefused:
        case pcp::Outcome::kBadInput:
            result.status = MapStatus::kRefused;
            return result;
        case pcp::Outcome::kNotOffered:
            result.status = MapStatus::kNotOffered;
            return result;
        default:
            result.status = MapStatus::kRouterLost;
            return result;
    }
    transport_ = reply.via == pcp::Via::kPcp ? Transport::kPcp : Transport::kNatPmp;
    held.protocols =
        reply.via == pcp::Via::kPcp ? pcp::Protocols::kPcpOnly : pcp::Protocols::kNatPmpOnly;
    held.request = request;
    held.lifetime = lifetime;
    // A Remove's reply also passes here, storing lifetime 0 just before Remove erases the id.
    held_[id] = held;
    result.grantedLease = static_cast<int>(reply.answer.lifetime);
    result.externalPort = reply.answer.externalPort;
    result.externalAddress = reply.answer.externalAddress;
    return result;
}

MapResult PcpMapper::Add(MappingId id, const MappingRequest& request) {
    // Example: leaseSeconds 3600 asks for 3600 s; 0 or a negative value asks for
    // kPermanentLifetime.
    uint32_t lifetime =
        request.leaseSeconds > 0 ? static_cast<uint32_t>(request.leaseSeconds) : kPermanentLifetime;
    lost_.erase(id);
    MapResult result = Send(id, request, lifetime);
    // A different granted port is not accepted: asking for 8000 and getting 8001 deletes that
    // mapping and returns kRefused with externalPort 8001.
    if (result.status != MapStatus::kOk || result.externalPort == request.externalPort)
        return result;
    int offered = result.externalPort;
    Remove(id, request);
    result = WithStatus(MapStatus::kRefused,
                        Tr("ゲートウェイはWANポート") + std::to_string(request.externalPort) +
                            Tr("の代わりに") + std::to_string(offered) +
                            Tr("を割り当てました。そのマッピングは削除しました"));
    result.externalPort = offered;
    return result;
}

MapResult PcpMapper::Check(MappingId id, const MappingRequest& request) {
    // An unknown id, or one a restart erased, is reported missing without sending; the lost mark
    // is cleared so that the next Check renews the held mapping.
    if (held_.count(id) == 0 || lost_.count(id) != 0) {
        lost_.erase(id);
        return WithStatus(MapStatus::kMissing);
    }
    MapResult result = Add(id, request);
    // A restart seen during this very renewal turns kOk into kMissing, though the mapping was made
    // again.
    if (result.status == MapStatus::kOk && lost_.erase(id) != 0)
        result.status = MapStatus::kMissing;
    return result;
}

MapResult PcpMapper::Remove(MappingId id, const MappingRequest& request) {
    // Only ids this mapper holds can be removed; any other id is reported missing without sending.
    if (held_.count(id) == 0) return WithStatus(MapStatus::kMissing);
    MapResult result = Send(id, request, 0);
    // On failure the id stays held, so a later Remove can retry with the same nonce.
    if (result.status == MapStatus::kOk) {
        held_.erase(id);
        lost_.erase(id);
    }
    return result;
}

bool PcpMapper::Rediscover(std::string* text) {
    client_.reset();
    // Unless one is fixed, the default gateway is chosen anew.
    gateway_ = DefaultGateway();
    if (gateway_.empty()) {
        *text = Tr("既定のゲートウェイがありません");
        return false;
    }
    return GatewayAnswers(text);
}

// A held mapping's MAP again (its renewal), else the probe: any answer,
// even a refusal, shows the gateway is there.
bool PcpMapper::GatewayAnswers(std::string* text) {
    if (held_.empty()) {
        std::atomic<bool> never{false};
        if (pcp::ProbeGateway(gateway_, GatewayPort(), never).answered) return true;
        *text = gateway_ + Tr("の") + "PCP/NAT-PMP" + Tr("から応答がありません");
        return false;
    }
    // The held entry is copied because Send rewrites held_ for that id.
    const Held held = held_.begin()->second;
    MapResult renewed = Send(held_.begin()->first, held.request, held.lifetime);
    // A refusal or kNotOffered still counts as an answer; only kRouterLost means the gateway is
    // gone.
    if (renewed.status != MapStatus::kRouterLost) return true;
    *text = renewed.text;
    return false;
}

}  // namespace portmap
