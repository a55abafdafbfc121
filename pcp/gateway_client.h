// The PCP/NAT-PMP client: one request to the gateway's UDP port 5351 at a
// time, each protocol tried three times (waits of 250, 500 and 1000 ms), PCP
// first and NAT-PMP when the gateway speaks only that or stays silent, so a
// gateway that never answers costs at most 3.5 s. Only answers from the
// gateway's address and port that fit the request count; anything else is
// dropped while the wait goes on. With an IPv6 local address the requests
// go over IPv6 to an IPv6 gateway, PCP only: NAT-PMP has no IPv6.
#pragma once

#include <cstdint>
#include <string>

#include "pcp/packets.h"

namespace pcp {

enum class Via { kPcp, kNatPmp };

// "PCP" or "NAT-PMP", as the trace, the messages and the kept file name them.
const char* ViaName(Via via);

enum class Outcome {
    kDone,        // the gateway answered with success
    kRefused,     // it answered with an error (answer.result, text)
    kNoAnswer,    // no fitting answer within the waits
    kBadInput,    // nothing was sent: no gateway, or the LAN address is not ours
    kNotOffered,  // IPv6 asked of a gateway that speaks NAT-PMP only
};

struct Reply {
    Outcome outcome = Outcome::kNoAnswer;
    Via via = Via::kPcp;
    Answer answer;
    std::string text;           // for the user: the failure and, when refused, the explained result
    bool otherVersion = false;  // the gateway answered that it speaks another version
};

// Which protocols a request may use: both (PCP first), or one only, as for
// deleting a mapping that was made with that protocol.
enum class Protocols { kBoth, kPcpOnly, kNatPmpOnly };

class GatewayClient {
  public:
    // gateway: its address (an IPv6 one as platform/udp.h writes it, with
    // the zone of a link-local one); localAddress: the address requests
    // leave from, of the gateway's family, which PCP names as the client and
    // NAT-PMP maps to.
    GatewayClient(std::string gateway, std::string localAddress, int port = kServerPort);

    // Maps (lifetime > 0) or deletes (lifetime 0); request.clientAddress is
    // filled from the local address.
    Reply Map(MapRequest request, Protocols protocols);
    // The gateway's external address (NAT-PMP's address request).
    Reply ExternalAddress();

    // Whether an answer's epoch showed that the gateway restarted (lost its
    // mappings) since the last call; the call clears it.
    bool TakeGatewayRestart();
    const std::string& gateway() const { return gateway_; }

  private:
    Reply Exchange(const std::string& packet, Via via, const MapRequest* request);
    Reply MapIpv6(const MapRequest& request, Protocols protocols);
    void NoteEpoch(uint32_t epoch);

    std::string gateway_;
    std::string local_;
    int port_;
    bool haveEpoch_ = false;
    uint32_t lastEpoch_ = 0;
    int64_t lastEpochTime_ = 0;
    bool restarted_ = false;
};

// A fresh random nonce for a PCP mapping.
Nonce NewNonce();

}  // namespace pcp
