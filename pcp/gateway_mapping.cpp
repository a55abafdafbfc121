/*
 * Opens and closes port mappings at the gateway through GatewayClient and records each mapping it
 * makes in the kept file, which later deletes, counts and listings read. Adding loads the file,
 * maps the ports in order with one client, and saves after each success. Deleting finds the kept
 * record by WAN port, protocol and family, and asks the gateway kept with it, through the protocol
 * that made it. Test settings replace the gateway and port for every request.
 */
#include "pcp/gateway_mapping.h"

#include <ctime>
#include <vector>

#include "foundation/port_list.h"
#include "foundation/text_catalogue.h"
#include "foundation/trace.h"
#include "pcp/gateway_client.h"
#include "pcp/kept_mappings.h"
#include "platform/adapters.h"
#include "platform/ipv6_address.h"

namespace pcp {

namespace {

// Set by SetGatewayForTests, and no code here clears it; once set, Gateway and ChosenGatewayPort
// use only these values, even an empty address.
bool g_testGatewaySet = false;
std::string g_testGateway;
std::string g_testGateway6;
int g_testPort = kServerPort;
int g_testPort6 = kServerPort;

Family FamilyOf(const std::string& address) {
    return IsIpv6Address(address) ? Family::kIpv6 : Family::kIpv4;
}

// Order of precedence: the test gateway, then the gateway kept with a mapping, then the default
// one for the family; an empty result means there is none.
std::string Gateway(const std::string& kept, Family family) {
    if (g_testGatewaySet) return family == Family::kIpv6 ? g_testGateway6 : g_testGateway;
    if (!kept.empty()) return kept;
    return family == Family::kIpv6 ? platform::DefaultIpv6Gateway()
                                   : platform::DefaultRouteGateway();
}

int ResultOf(const Reply& reply) {
    switch (reply.outcome) {
        case Outcome::kDone:
            return kMappingDone;
        case Outcome::kRefused:
            return kMappingRefused;
        case Outcome::kNotOffered:
            return kMappingNotOffered;
        // kNoAnswer and kBadInput both become kMappingNoGateway.
        default:
            return kMappingNoGateway;
    }
}

std::string Failure(const Reply& reply, const std::string& step) {
    return std::string(ViaName(reply.via)) + " " + step + Tr("エラー") + "(" + reply.text + ")";
}

bool Load(KeptFile* file, std::string* message) {
    if (LoadKeptMappings(KeptMappingsPath(), file)) return true;
    *message = KeptMappingsPath() + Tr("を読めません");
    return false;
}

bool Save(const KeptFile& file, std::string* message) {
    if (SaveKeptMappings(KeptMappingsPath(), file)) return true;
    *message += " " + KeptMappingsPath() + Tr("に書き込めません");
    return false;
}

MapRequest Request(const KeptMapping& mapping, uint32_t lifetime) {
    // clientAddress is left for GatewayClient::Map to fill from its local address.
    MapRequest request;
    request.protocol = mapping.protocol;
    request.internalPort = mapping.lanPort;
    request.externalPort = mapping.externalPort;
    request.lifetime = lifetime;
    request.nonce = mapping.nonce;
    return request;
}

Protocols Only(Via via) {
    return via == Via::kPcp ? Protocols::kPcpOnly : Protocols::kNatPmpOnly;
}

// Deletes one kept mapping at its gateway: 0, or the failure in message.
int DeleteKept(const KeptMapping& mapping, std::string* message) {
    // The delete goes to the gateway kept with the mapping, from its kept LAN address, with
    // lifetime 0, through only the protocol that made it.
    GatewayClient client(Gateway(mapping.gateway, mapping.family), mapping.lanAddress,
                         ChosenGatewayPort(mapping.family));
    Reply reply = client.Map(Request(mapping, 0), Only(mapping.via));
    std::string port = std::to_string(mapping.externalPort);
    *message = reply.outcome == Outcome::kDone
                   ? std::string(ViaName(mapping.via)) + Tr(" 削除成功(") + client.gateway() + "," +
                         port + ")"
                   : Failure(reply, Tr("削除")) + "(" + port + ")";
    Trace("DeleteKept()", *message);
    return ResultOf(reply);
}

// Maps one port; on success mapping receives what the gateway granted.
int AddOne(GatewayClient& client, Protocols* protocols, KeptMapping* mapping,
           std::string* message) {
    // A fresh nonce for each mapping; it is kept, so a later delete sends the same one.
    mapping->nonce = NewNonce();
    Reply reply = client.Map(Request(*mapping, kOpenLifetime), *protocols);
    if (reply.outcome != Outcome::kDone) {
        *message = Failure(reply, "MAP") + "(" + std::to_string(mapping->externalPort) + ")";
        return ResultOf(reply);
    }
    *protocols = Only(reply.via);
    mapping->via = reply.via;
    mapping->lifetime = reply.answer.lifetime;
    mapping->madeTime = static_cast<int64_t>(std::time(nullptr));
    // A different external port counts as a refusal. The granted mapping is deleted again with
    // lifetime 0, and the caller does not keep it: asking for 8080 and getting 8081 returns
    // kMappingRefused.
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
               std::to_string(mapping->externalPort) + "," + std::to_string(mapping->lifetime) +
               Tr("秒)");
    return kMappingDone;
}

bool Matches(const KeptMapping& mapping, int wanPort, Protocol protocol, Family family) {
    return mapping.externalPort == wanPort && mapping.protocol == protocol &&
           mapping.family == family;
}

void Forget(KeptFile* file, int wanPort, Protocol protocol, Family family) {
    std::vector<KeptMapping>& list = file->mappings;
    // Walks backwards, so erasing leaves the indexes still to visit unchanged; every match is
    // removed.
    for (size_t i = list.size(); i-- > 0;) {
        if (Matches(list[i], wanPort, protocol, family))
            list.erase(list.begin() + static_cast<long>(i));
    }
}

// No gateway to ask: for IPv4 no gateway was found, for IPv6 the family is
// not offered (the line may have no IPv6 at all).
int NoGateway(Family family, std::string* message) {
    // For IPv6 a missing gateway means not offered rather than no gateway, so the two results
    // differ.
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
    Protocol ip;
    KeptFile file;
    if (!ProtocolFromName(protocol, &ip)) {
        *message = protocol + Tr("はTCPでもUDPでもありません");
        return kMappingRefused;
    }
    // An unreadable kept file stops everything before any mapping, so no mapping is made that
    // could not be recorded.
    if (!Load(&file, message)) return kMappingNoGateway;
    Family family = FamilyOf(lanAddress);
    std::string gateway = Gateway("", family);
    if (gateway.empty()) return NoGateway(family, message);
    GatewayClient client(gateway, lanAddress, ChosenGatewayPort(family));
    // IPv6 goes over PCP only; NAT-PMP is never tried for it.
    Protocols protocols = family == Family::kIpv6 ? Protocols::kPcpOnly : Protocols::kBoth;
    // An empty port list leaves this result unchanged.
    int result = kMappingNoGateway;
    for (const PortToOpen& port : PortsToOpen(wanPorts, lanPorts)) {
        KeptMapping mapping;
        mapping.protocol = ip;
        mapping.externalPort = static_cast<int>(port.wanPort);
        mapping.lanPort = static_cast<int>(port.lanPort);
        mapping.family = family;
        mapping.lanAddress = lanAddress;
        mapping.gateway = gateway;
        // message is overwritten for each port, so after the loop it holds the last port's text.
        result = AddOne(client, &protocols, &mapping, message);
        Trace("AddGatewayMappings()", *message, result);
        if (result != kMappingDone) break;
        // An existing record of the same WAN port, protocol and family is replaced, not
        // duplicated.
        Forget(&file, mapping.externalPort, ip, family);
        file.mappings.push_back(mapping);
        // Saving after each port keeps earlier successes recorded if a later port fails; a failed
        // save stops the loop, but the result stays kMappingDone.
        if (!Save(file, message)) break;
    }
    return result;
}

int DeleteGatewayMappings(const std::string& wanPorts, const std::string& protocol,
                          std::string* message, Family family) {
    Protocol ip;
    KeptFile file;
    if (!ProtocolFromName(protocol, &ip)) {
        *message = protocol + Tr("はTCPでもUDPでもありません");
        return kMappingNoGateway;
    }
    if (!Load(&file, message)) return kMappingNoGateway;
    int result = kMappingNoGateway;
    for (const PortToClose& port : PortsToClose(wanPorts)) {
        const KeptMapping* found = nullptr;
        for (const KeptMapping& mapping : file.mappings) {
            // When several records match, the last one is used; Forget then removes all of them.
            if (Matches(mapping, static_cast<int>(port.wanPort), ip, family)) found = &mapping;
        }
        // A port with no record fails that port only, and the loop goes on with the next.
        if (!found) {
            *message = std::to_string(port.wanPort) + "(" + ProtocolName(ip) + ")" +
                       Tr("はPCP/NAT-PMPで開放したポートの記録にありません");
            result = kMappingNoGateway;
            continue;
        }
        result = DeleteKept(*found, message);
        // A failed delete keeps its record, so a later call can try again.
        if (result != kMappingDone) continue;
        Forget(&file, static_cast<int>(port.wanPort), ip, family);
        Save(file, message);
    }
    return result;
}

int DeleteAllGatewayMappings(std::string* message, Family family) {
    KeptFile file;
    if (!Load(&file, message)) return kMappingNoGateway;
    *message = Tr("PCP/NAT-PMPで開放したポートはありません");
    int result = kMappingDone;
    std::vector<KeptMapping> left;
    std::string failures;  // each failure's message, so that a later success hides none
    size_t deleted = 0;
    for (const KeptMapping& mapping : file.mappings) {
        if (mapping.family != family) {
            left.push_back(mapping);
            continue;
        }
        ++deleted;
        int one = DeleteKept(mapping, message);
        if (one != kMappingDone) {
            result = one;
            left.push_back(mapping);
            failures += (failures.empty() ? "" : "\r\n") + *message;
        }
    }
    // With no record of this family, nothing is saved and the result is kMappingDone.
    if (deleted == 0) return result;
    if (!failures.empty()) *message = failures;
    // Only records deleted at the gateway are dropped; other families and failed deletes stay.
    file.mappings = left;
    Save(file, message);
    return result;
}

int KeptMappingCount(Family family) {
    KeptFile file;
    // An unreadable file counts as no mappings.
    if (!LoadKeptMappings(KeptMappingsPath(), &file)) return 0;
    int count = 0;
    for (const KeptMapping& mapping : file.mappings) count += mapping.family == family ? 1 : 0;
    return count;
}

std::string UnlapsedMappingNames(Family family) {
    KeptFile file;
    std::string names;
    LoadKeptMappings(KeptMappingsPath(), &file);
    int64_t now = static_cast<int64_t>(std::time(nullptr));
    for (const KeptMapping& m : file.mappings) {
        // Only records whose lifetime has not run out are listed: one made at time 1000 with
        // lifetime 86400 is listed until 87400 and left out from then on.
        if (m.family != family || m.madeTime + m.lifetime <= now) continue;
        // IPv6 addresses are bracketed so that the port after the colon stays readable.
        std::string address = family == Family::kIpv6 ? "[" + m.lanAddress + "]" : m.lanAddress;
        names += " " + address + ":" + std::to_string(m.externalPort) + "(" +
                 ProtocolName(m.protocol) + ")";
    }
    return names;
}

bool HasKeptMapping(int wanPort, const std::string& protocol) {
    Protocol ip;
    KeptFile file;
    if (!ProtocolFromName(protocol, &ip) || !LoadKeptMappings(KeptMappingsPath(), &file))
        return false;
    for (const KeptMapping& mapping : file.mappings) {
        // Only IPv4 records are looked at.
        if (Matches(mapping, wanPort, ip, Family::kIpv4)) return true;
    }
    return false;
}

std::string ChosenGateway(Family family) {
    return Gateway("", family);
}

int ChosenGatewayPort(Family family) {
    // Without test settings, both families use kServerPort.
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
    // Only the IPv4 test address is checked, by its "127." prefix.
    return g_testGatewaySet && g_testGateway.compare(0, 4, "127.") == 0;
}

}  // namespace pcp
