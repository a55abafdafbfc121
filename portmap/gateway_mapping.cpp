/*
 * Opens, closes and lists PCP/NAT-PMP port mappings at a gateway, and keeps a record of each one
 * in the store of openings so that a later run can delete it. An add asks through one
 * GatewayClient port by port, narrows the protocols to the one that answered first, and writes
 * each success to the store before the next port. A delete finds the port's record, asks with
 * lifetime 0, and forgets the record only when the gateway agreed. Results are kMapping* codes
 * plus a message for the user, built from translated texts. The test setting replaces the gateway
 * addresses and ports of both families.
 */
#include "portmap/gateway_mapping.h"

#include <ctime>
#include <functional>
#include <optional>
#include <vector>

#include "foundation/port_list.h"
#include "foundation/text_catalogue.h"
#include "foundation/trace.h"
#include "pcp/gateway_client.h"
#include "platform/adapters.h"
#include "platform/ipv6_address.h"
#include "portmap/opening_store.h"

namespace pcp {

namespace {

using portmap::KeptOpening;
using portmap::KeptOpenings;

// While this is set, the test gateways and ports replace the real ones for both families, ahead of
// any gateway a record kept.
bool g_testGatewaySet = false;
std::string g_testGateway;
std::string g_testGateway6;
int g_testPort = kServerPort;
int g_testPort6 = kServerPort;

Family FamilyOf(const std::string& address) {
    return IsIpv6Address(address) ? Family::kIpv6 : Family::kIpv4;
}

std::string Gateway(const std::string& kept, Family family) {
    if (g_testGatewaySet) return family == Family::kIpv6 ? g_testGateway6 : g_testGateway;
    // A record's own gateway comes before the current default route, so a delete goes to the
    // gateway that made the mapping.
    if (!kept.empty()) return kept;
    return family == Family::kIpv6 ? platform::DefaultIpv6Gateway()
                                   : platform::DefaultRouteGateway();
}

int ResultOf(const Reply& reply) {
    // Every other outcome becomes kMappingNoGateway.
    switch (reply.outcome) {
        case Outcome::kDone:
            return kMappingDone;
        case Outcome::kRefused:
            return kMappingRefused;
        case Outcome::kNotOffered:
            return kMappingNotOffered;
        default:
            return kMappingNoGateway;
    }
}

std::string Failure(const Reply& reply, const std::string& step) {
    return std::string(ViaName(reply.via)) + " " + step + Tr("エラー") + "(" + reply.text + ")";
}

bool Load(KeptOpenings* openings, std::string* message) {
    return portmap::LoadKeptOpenings(portmap::KeptOpeningsPath(), openings, message);
}

// Changes the kept openings; a failure is added to message.
bool Update(const std::function<void(KeptOpenings&)>& change, std::string* message) {
    std::string error;
    // A failure adds its error after a blank, so the earlier message text stays.
    if (portmap::UpdateKeptOpenings(portmap::KeptOpeningsPath(), change, &error)) return true;
    *message += " " + error;
    return false;
}

AddressFamily AddressFamilyOf(Family family) {
    return family == Family::kIpv6 ? AddressFamily::kIpv6 : AddressFamily::kIpv4;
}

Protocol ProtocolOf(IpProtocol protocol) {
    return protocol == IpProtocol::kTcp ? Protocol::kTcp : Protocol::kUdp;
}

Via ViaOf(const KeptOpening& opening) {
    // Every way other than NAT-PMP gives kPcp; callers check IsMapping first.
    return opening.way == portmap::OpeningWay::kNatPmp ? Via::kNatPmp : Via::kPcp;
}

bool IsMapping(const KeptOpening& opening) {
    return opening.way == portmap::OpeningWay::kPcp || opening.way == portmap::OpeningWay::kNatPmp;
}

bool SameMapping(const KeptOpening& a, const KeptOpening& b) {
    // A mapping is identified by its nonce, external port, protocol and family; the LAN address
    // and the gateway are not compared.
    return IsMapping(a) && a.nonce == b.nonce && a.externalPort == b.externalPort &&
           a.protocol == b.protocol && a.family == b.family;
}

// Forgets the kept records of the given mappings.
void Forget(KeptOpenings* openings, const std::vector<KeptOpening>& gone) {
    std::vector<KeptOpening>& list = openings->records;
    // The walk runs backwards, so an erase never shifts a record not yet visited. The break
    // removes each record at most once.
    for (size_t i = list.size(); i-- > 0;) {
        for (const KeptOpening& mapping : gone) {
            if (!SameMapping(list[i], mapping)) continue;
            list.erase(list.begin() + static_cast<long>(i));
            break;
        }
    }
}

MapRequest Request(const KeptOpening& mapping, uint32_t lifetime) {
    MapRequest request;
    request.protocol = ProtocolOf(mapping.protocol);
    request.internalPort = mapping.lanPort;
    request.externalPort = mapping.externalPort;
    // Lifetime 0 is the request that deletes the mapping.
    request.lifetime = lifetime;
    request.nonce = mapping.nonce;
    return request;
}

Protocols Only(Via via) {
    return via == Via::kPcp ? Protocols::kPcpOnly : Protocols::kNatPmpOnly;
}

// Deletes one kept mapping at its gateway: 0, or the failure in message.
int DeleteKept(const KeptOpening& mapping, std::string* message) {
    Family family = mapping.family == AddressFamily::kIpv6 ? Family::kIpv6 : Family::kIpv4;
    // The gateway and the LAN address come from the record, but the port comes from
    // ChosenGatewayPort, so a test port still applies.
    GatewayClient client(Gateway(mapping.gateway, family), mapping.lanAddress,
                         ChosenGatewayPort(family));
    // Only the protocol that made the mapping is asked.
    Reply reply = client.Map(Request(mapping, 0), Only(ViaOf(mapping)));
    std::string port = std::to_string(mapping.externalPort);
    *message = reply.outcome == Outcome::kDone
                   ? std::string(ViaName(ViaOf(mapping))) + Tr(" 削除成功(") + client.gateway() +
                         "," + port + ")"
                   : Failure(reply, Tr("削除")) + "(" + port + ")";
    Trace("DeleteKept()", *message);
    return ResultOf(reply);
}

// Maps one port; on success mapping receives what the gateway granted.
int AddOne(GatewayClient& client, Protocols* protocols, KeptOpening* mapping,
           std::string* message) {
    // Each mapping gets a fresh nonce. The record keeps it, because a later delete must send the
    // same one.
    mapping->nonce = NewNonce();
    Reply reply = client.Map(Request(*mapping, kOpenLifetime), *protocols);
    if (reply.outcome != Outcome::kDone) {
        *message = Failure(reply, "MAP") + "(" + std::to_string(mapping->externalPort) + ")";
        return ResultOf(reply);
    }
    *protocols = Only(reply.via);
    mapping->way =
        reply.via == Via::kPcp ? portmap::OpeningWay::kPcp : portmap::OpeningWay::kNatPmp;
    mapping->lease = reply.answer.lifetime;
    // The time it was made is in seconds since the epoch, the same clock that UnlapsedMappingNames
    // compares against.
    mapping->made = static_cast<int64_t>(std::time(nullptr));
    // A different granted port is deleted at once and the call is refused. For example, asking for
    // 8080 and being granted 18080 sends lifetime 0 for that mapping and returns kMappingRefused;
    // the caller then stops without keeping it.
    if (reply.answer.externalPort != mapping->externalPort) {
        int offered = reply.answer.externalPort;
        Reply undone = client.Map(Request(*mapping, 0), *protocols);
        *message = std::string(ViaName(reply.via)) + " MAP" + Tr("エラー") + "(" +
                   Tr("ゲートウェイはWANポート") + std::to_string(mapping->externalPort) +
                   Tr("の代わりに") + std::to_string(offered) + Tr("を割り当てました。") +
                   (undone.outcome == Outcome::kDone ? Tr("そのマッピングは削除しました")
                                                     : Tr("そのマッピングを削除できませんでした")) +
                   ")";
        return kMappingRefused;
    }
    *message = std::string(ViaName(reply.via)) + Tr(" MAP成功(") + client.gateway() + "," +
               std::to_string(mapping->externalPort) + "," + std::to_string(mapping->lease) +
               Tr("秒)");
    return kMappingDone;
}

bool Matches(const KeptOpening& mapping, int wanPort, IpProtocol protocol, Family family) {
    return IsMapping(mapping) && mapping.externalPort == wanPort && mapping.protocol == protocol &&
           mapping.family == AddressFamilyOf(family);
}

// Keeps a new mapping in place of any of the same port, protocol and family.
void Keep(KeptOpenings* openings, const KeptOpening& mapping, Family family) {
    std::vector<KeptOpening>& list = openings->records;
    // Every earlier record with the same port, protocol and family is removed, so at most one
    // record per key remains.
    for (size_t i = list.size(); i-- > 0;) {
        if (Matches(list[i], mapping.externalPort, mapping.protocol, family))
            list.erase(list.begin() + static_cast<long>(i));
    }
    list.push_back(mapping);
}

// No gateway to ask: for IPv4 no gateway was found, for IPv6 the family is
// not offered (the line may have no IPv6 at all).
int NoGateway(Family family, std::string* message) {
    // A missing IPv6 gateway means the family is not offered; a missing IPv4 gateway means there
    // is no gateway at all.
    if (family == Family::kIpv6) {
        *message = Tr("PCPエラー(IPv6の既定のゲートウェイがありません)");
        return kMappingNotOffered;
    }
    *message = Tr("PCP/NAT-PMPエラー(既定のゲートウェイがありません)");
    return kMappingNoGateway;
}

}  // namespace

int AddGatewayMappings(const std::string& wanPorts, const std::string& protocol,
                       const std::string& lanPorts, const std::string& lanAddress,
                       std::string* message) {
    Trace("AddGatewayMappings() S");
    std::optional<IpProtocol> ip = ParseIpProtocol(protocol);
    KeptOpenings kept;
    // The protocol is checked before the store is read; a name that is neither TCP nor UDP is
    // refused.
    if (!ip) {
        *message = protocol + Tr("はTCPでもUDPでもありません");
        return kMappingRefused;
    }
    // An unreadable store stops the call before anything is mapped; Load has already written the
    // message.
    if (!Load(&kept, message)) return kMappingNoGateway;
    Family family = FamilyOf(lanAddress);
    // An empty kept gateway means the test gateway or the default route, never a recorded gateway.
    std::string gateway = Gateway("", family);
    if (gateway.empty()) return NoGateway(family, message);
    GatewayClient client(gateway, lanAddress, ChosenGatewayPort(family));
    // IPv6 is mapped with PCP only; IPv4 tries both protocols.
    Protocols protocols = family == Family::kIpv6 ? Protocols::kPcpOnly : Protocols::kBoth;
    // When the port lists yield no port, the call returns kMappingNoGateway.
    int result = kMappingNoGateway;
    for (const PortToOpen& port : PortsToOpen(wanPorts, lanPorts)) {
        KeptOpening mapping;
        mapping.protocol = *ip;
        mapping.externalPort = static_cast<int>(port.wanPort);
        mapping.lanPort = static_cast<int>(port.lanPort);
        mapping.family = AddressFamilyOf(family);
        mapping.lanAddress = lanAddress;
        mapping.gateway = gateway;
        result = AddOne(client, &protocols, &mapping, message);
        Trace("AddGatewayMappings()", *message, result);
        // The loop stops at the first failure. Ports mapped before it stay mapped and stay in the
        // store.
        if (result != kMappingDone) break;
        // Each success is written before the next port, so a stop leaves the store matching what
        // the gateway holds. A store error also ends the loop, with the error added to message.
        if (!Update([&](KeptOpenings& openings) { Keep(&openings, mapping, family); }, message))
            break;
    }
    return result;
}

int DeleteGatewayMappings(const std::string& wanPorts, const std::string& protocol,
                          std::string* message, Family family) {
    std::optional<IpProtocol> ip = ParseIpProtocol(protocol);
    KeptOpenings kept;
    if (!ip) {
        *message = protocol + Tr("はTCPでもUDPでもありません");
        // In a delete, an unknown protocol gives kMappingNoGateway, unlike the refusal an add
        // gives.
        return kMappingNoGateway;
    }
    if (!Load(&kept, message)) return kMappingNoGateway;
    int result = kMappingNoGateway;
    // Ports are handled one by one and failures do not stop the loop. The result and the message
    // are those of the last port.
    for (const PortToClose& port : PortsToClose(wanPorts)) {
        const KeptOpening* found = nullptr;
        for (const KeptOpening& mapping : kept.records) {
            // With no break, the last matching record is the one deleted when several match.
            if (Matches(mapping, static_cast<int>(port.wanPort), *ip, family)) found = &mapping;
        }
        if (!found) {
            *message = std::to_string(port.wanPort) + "(" + IpProtocolName(*ip) + ")" +
                       Tr("はPCP/NAT-PMPで開放したポートの記録にありません");
            result = kMappingNoGateway;
            continue;
        }
        result = DeleteKept(*found, message);
        if (result != kMappingDone) continue;
        std::vector<KeptOpening> gone{*found};
        // The store's answer is not checked; a failure only adds its error to message.
        Update([&](KeptOpenings& openings) { Forget(&openings, gone); }, message);
    }
    return result;
}

int DeleteAllGatewayMappings(std::string* message, Family family) {
    KeptOpenings kept;
    if (!Load(&kept, message)) return kMappingNoGateway;
    *message = Tr("PCP/NAT-PMPで開放したポートはありません");
    int result = kMappingDone;
    std::vector<KeptOpening> gone;
    std::string failures;  // each failure's message, so that a later success hides none
    size_t deleted = 0;
    for (const KeptOpening& mapping : kept.records) {
        if (!IsMapping(mapping) || mapping.family != AddressFamilyOf(family)) continue;
        ++deleted;
        // DeleteKept rewrites message each time, so failures are gathered separately.
        int one = DeleteKept(mapping, message);
        if (one == kMappingDone) {
            gone.push_back(mapping);
            continue;
        }
        // The result is the code of the last failure; the successes do not change it.
        result = one;
        failures += (failures.empty() ? "" : "\r\n") + *message;
    }
    // When nothing needed deleting, the result is kMappingDone with the "none opened" text.
    if (deleted == 0) return result;
    // When every delete succeeded, the message is the last success's text.
    if (!failures.empty()) *message = failures;
    // Only the deleted mappings are forgotten; records whose delete failed stay for a later try.
    Update([&](KeptOpenings& openings) { Forget(&openings, gone); }, message);
    return result;
}

namespace {

// The kept mappings of the family; none when the store cannot be read.
std::vector<KeptOpening> KeptOfFamily(Family family) {
    KeptOpenings kept;
    std::string error;
    std::vector<KeptOpening> found;
    // An error reading the store is dropped, and the result is an empty list.
    if (!Load(&kept, &error)) return found;
    for (const KeptOpening& mapping : kept.records) {
        if (IsMapping(mapping) && mapping.family == AddressFamilyOf(family))
            found.push_back(mapping);
    }
    return found;
}

}  // namespace

int KeptMappingCount(Family family) {
    return static_cast<int>(KeptOfFamily(family).size());
}

std::string UnlapsedMappingNames(Family family) {
    std::string names;
    int64_t now = static_cast<int64_t>(std::time(nullptr));
    for (const KeptOpening& m : KeptOfFamily(family)) {
        // Records whose lease has already run out by now are left out.
        if (m.Lapses() <= now) continue;
        // IPv6 addresses get brackets, and each entry starts with a blank, for example "
        // [2001:db8::5]:8080(" followed by the protocol's name and ")".
        std::string address = family == Family::kIpv6 ? "[" + m.lanAddress + "]" : m.lanAddress;
        names += " " + address + ":" + std::to_string(m.externalPort) + "(" +
                 IpProtocolName(m.protocol) + ")";
    }
    return names;
}

bool HasKeptMapping(int wanPort, const std::string& protocol) {
    std::optional<IpProtocol> ip = ParseIpProtocol(protocol);
    if (!ip) return false;
    // Only the IPv4 records are searched.
    for (const KeptOpening& mapping : KeptOfFamily(Family::kIpv4)) {
        if (Matches(mapping, wanPort, *ip, Family::kIpv4)) return true;
    }
    return false;
}

std::string ChosenGateway(Family family) {
    return Gateway("", family);
}

int ChosenGatewayPort(Family family) {
    // kServerPort is used unless the test gateway is set.
    if (!g_testGatewaySet) return kServerPort;
    return family == Family::kIpv6 ? g_testPort6 : g_testPort;
}

void SetGatewayForTests(const std::string& address, int port, const std::string& ipv6Address,
                        int ipv6Port) {
    g_testGatewaySet = true;
    g_testGateway = address;
    g_testGateway6 = ipv6Address;
    g_testPort = port;
    g_testPort6 = ipv6Port;
}

bool GatewayOnLoopback() {
    // True only when the test gateway is set and its IPv4 address starts with "127.".
    return g_testGatewaySet && g_testGateway.compare(0, 4, "127.") == 0;
}

}  // namespace pcp
