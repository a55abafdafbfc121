// The keeping engine's Mapper for a gateway that speaks PCP or NAT-PMP. Each
// mapping keeps its nonce and protocol from its first Add to its Remove, so
// a renewal is the same MAP again. Neither protocol can look a mapping up:
// Check renews it, and reports it missing when an answer's epoch showed that
// the gateway restarted, so that the engine makes every mapping again. A
// request's LAN address may be IPv6 (this computer's global one): it is then
// mapped through PCP at the default IPv6 route's gateway. The gateway counts
// as found again only when it answers: a held mapping's MAP, or with none
// held the gateway probe.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "pcp/gateway_client.h"
#include "portmap/mapper.h"

namespace portmap {

class PcpMapper : public Mapper {
  public:
    // gateway "" uses the default route's gateway of the LAN address's
    // family (pcp::ChosenGateway, at its port), found again by Rediscover.
    explicit PcpMapper(std::string gateway = "", int port = pcp::kServerPort);
    Transport transport() const override { return transport_; }
    MapResult Add(MappingId id, const MappingRequest& request) override;
    MapResult Check(MappingId id, const MappingRequest& request) override;
    MapResult Remove(MappingId id, const MappingRequest& request) override;
    bool CheckMakesAgain() const override { return true; }
    bool Rediscover(std::string* text) override;

  private:
    struct Held {
        pcp::Nonce nonce{};
        pcp::Protocols protocols = pcp::Protocols::kBoth;
        MappingRequest request;  // as last granted, for the rediscovery's MAP
        uint32_t lifetime = 0;
    };
    MapResult Send(MappingId id, const MappingRequest& request, uint32_t lifetime);
    pcp::GatewayClient& Client(const std::string& lanAddress);
    std::string DefaultGateway() const;
    int GatewayPort() const;
    bool GatewayAnswers(std::string* text);
    void NoteRestart();

    std::string fixedGateway_;
    int port_;
    std::string gateway_;
    std::string lanAddress_;
    std::unique_ptr<pcp::GatewayClient> client_;
    Transport transport_ = Transport::kPcp;
    std::map<MappingId, Held> held_;
    std::set<MappingId> lost_;
};

}  // namespace portmap
