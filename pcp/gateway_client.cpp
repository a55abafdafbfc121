/*
 * Sends one PCP or NAT-PMP request at a time from a fresh UDP socket bound to the local address,
 * and waits for a fitting answer, resending after each wait. Map checks that the gateway and the
 * local address are of one family, then tries PCP and falls back to NAT-PMP only when PCP gave no
 * fitting answer; IPv6 goes through MapIpv6, which has no fallback. Each decoded answer passes its
 * epoch to NoteEpoch, whose state lasts across calls, so TakeGatewayRestart can report a drop
 * once.
 */
#include "pcp/gateway_client.h"

#include <chrono>
#include <random>

#include "foundation/pump.h"
#include "foundation/text_catalogue.h"
#include "foundation/trace.h"
#include "pcp/result_text.h"
#include "platform/udp.h"

namespace pcp {

namespace {

// The packet is resent before each wait; a protocol that gets no answer costs 1750 ms, the sum of
// the three waits.
const int kTryWaitsMs[] = {250, 500, 1000};
// Waits are cut into slices of at most 50 ms, and up to 50 pending messages are pumped before each
// slice.
constexpr int kWaitSliceMs = 50;
constexpr int kMessagesPerSlice = 50;
// Room for any PCP message, so that a longer datagram is seen as too long.
constexpr int kReceiveBytes = kMaxPcpMessage + 4;

// Steady clock, so a change of the wall clock cannot stretch or cut a wait.
int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// One datagram socket bound to the local address, closed at scope end.
class Socket {
  public:
    // A failed open leaves socket_ as kNoUdpSocket, which Exchange checks before it binds.
    explicit Socket(const std::string& local) { platform::UdpOpenFor(local, &socket_); }
    ~Socket() {
        if (socket_ != platform::kNoUdpSocket) platform::UdpClose(socket_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    platform::UdpSocket get() const { return socket_; }

  private:
    platform::UdpSocket socket_ = platform::kNoUdpSocket;
};

// A null request means NAT-PMP's address request, which is decoded the same way whichever Via is
// given.
Decoded Decode(const std::string& packet, Via via, const MapRequest* request, Answer* answer) {
    if (!request) return DecodeNatPmpAddressAnswer(packet, answer);
    return via == Via::kPcp ? DecodePcpMapAnswer(packet, *request, answer)
                            : DecodeNatPmpMapAnswer(packet, *request, answer);
}

std::string Explanation(Via via, int result) {
    return via == Via::kPcp ? PcpResultExplanation(result) : NatPmpResultExplanation(result);
}

}  // namespace

const char* ViaName(Via via) {
    return via == Via::kPcp ? "PCP" : "NAT-PMP";
}

Nonce NewNonce() {
    std::random_device source;
    Nonce nonce;
    // Each byte is the low 8 bits of one random_device draw.
    for (uint8_t& byte : nonce) byte = static_cast<uint8_t>(source() & 0xFF);
    return nonce;
}

GatewayClient::GatewayClient(std::string gateway, std::string localAddress, int port)
    : gateway_(std::move(gateway)), local_(std::move(localAddress)), port_(port) {}

void GatewayClient::NoteEpoch(uint32_t epoch) {
    // Epoch times are kept in seconds. The first answer only records its epoch, because there is
    // nothing earlier to compare it with.
    int64_t now = NowMs() / 1000;
    if (haveEpoch_ && EpochDropped(lastEpoch_, lastEpochTime_, epoch, now)) {
        Trace("GatewayClient epoch dropped", gateway_.c_str(), static_cast<int>(epoch));
        restarted_ = true;
    }
    haveEpoch_ = true;
    lastEpoch_ = epoch;
    lastEpochTime_ = now;
}

bool GatewayClient::TakeGatewayRestart() {
    // restarted_ stays set until this call reads it, however many answers arrive in between.
    bool restarted = restarted_;
    restarted_ = false;
    return restarted;
}

Reply GatewayClient::Exchange(const std::string& packet, Via via, const MapRequest* request) {
    Reply reply;
    reply.via = via;
    Socket socket(local_);
    // Binding to the local address with port 0 fails when that address is not this computer's, and
    // that is reported as bad input before anything is sent.
    int error = socket.get() == platform::kNoUdpSocket
                    ? -1
                    : platform::UdpBindAddress(socket.get(), local_, 0);
    if (error != 0) {
        reply.outcome = Outcome::kBadInput;
        reply.text =
            local_ + Tr("はこのコンピューターのアドレスではありません"
                        "（PCP/NAT-PMPはこのコンピューター宛てのポートだけを開放できます）");
        return reply;
    }
    for (int waitMs : kTryWaitsMs) {
        int sent = 0;
        platform::UdpSendTo(socket.get(), packet, gateway_, port_, &sent);
        Trace("GatewayClient send", ViaName(via), waitMs);
        // The time left is worked out again for each slice, so the last slice can be shorter: with
        // 30 ms left it waits 30 ms.
        for (int64_t end = NowMs() + waitMs; NowMs() < end;) {
            PumpMessages(kMessagesPerSlice);
            bool readable = false;
            int left = static_cast<int>(end - NowMs());
            platform::UdpWaitReadable(socket.get(), left < kWaitSliceMs ? left : kWaitSliceMs,
                                      &readable);
            if (!readable) continue;
            std::string data, sender;
            int senderPort = 0;
            // A failed read is skipped, and the wait goes on.
            if (platform::UdpRecvFrom(socket.get(), kReceiveBytes, &data, &sender, &senderPort) !=
                0)
                continue;
            // Datagrams from any other address or port are dropped without ending the wait.
            if (sender != gateway_ || senderPort != port_) continue;
            Decoded decoded = Decode(data, via, request, &reply.answer);
            // An answer in another version ends the exchange at once, with no further tries; its
            // kNoAnswer outcome lets Map move on to NAT-PMP straight away.
            if (decoded == Decoded::kOtherVersion) {
                reply.outcome = Outcome::kNoAnswer;
                reply.otherVersion = true;
                reply.text = Explanation(via, kPcpUnsuppVersion);
                return reply;
            }
            // Answers that do not fit the request are ignored, like stray datagrams.
            if (decoded != Decoded::kAnswer) continue;
            NoteEpoch(reply.answer.epoch);
            // Any nonzero result is a refusal, explained in the text by that protocol's own table.
            reply.outcome = reply.answer.result == 0 ? Outcome::kDone : Outcome::kRefused;
            if (reply.answer.result != 0) reply.text = Explanation(via, reply.answer.result);
            return reply;
        }
    }
    reply.outcome = Outcome::kNoAnswer;
    reply.text = gateway_ + Tr("の") + ViaName(via) + Tr("から応答がありません");
    return reply;
}

// The IPv6 request through PCP only: a gateway that answers in another
// version (NAT-PMP's or an older PCP's) cannot map IPv6 for us.
Reply GatewayClient::MapIpv6(const MapRequest& request, Protocols protocols) {
    Reply reply;
    // With kNatPmpOnly nothing is sent, and the reply goes straight to kNotOffered.
    if (protocols != Protocols::kNatPmpOnly)
        reply = Exchange(EncodePcpMap(request), Via::kPcp, &request);
    if (protocols == Protocols::kNatPmpOnly || reply.otherVersion) {
        reply.outcome = Outcome::kNotOffered;
        reply.text = Tr(
            "ゲートウェイはPCP(バージョン2)に対応していません（NAT-PMPではIPv6を開放できません）");
    }
    return reply;
}

Reply GatewayClient::Map(MapRequest request, Protocols protocols) {
    request.clientAddress = local_;
    Reply reply;
    bool ipv6 = IsIpv6Address(local_);
    // The gateway's family is judged by a colon in its text and the local one by IsIpv6Address;
    // when they differ, nothing is sent.
    if (ipv6 != (gateway_.find(':') != std::string::npos)) {
        reply.outcome = Outcome::kBadInput;
        reply.text = Tr("ゲートウェイとLANアドレスのIPv4/IPv6が違います") +
                     ("(" + gateway_ + "," + local_ + ")");
        return reply;
    }
    if (ipv6) return MapIpv6(request, protocols);
    if (protocols != Protocols::kNatPmpOnly) {
        std::string packet = EncodePcpMap(request);
        // An empty packet means EncodePcpMap could not use the client address.
        if (packet.empty()) {
            reply.outcome = Outcome::kBadInput;
            reply.text = local_ + Tr("はIPアドレスではありません");
            return reply;
        }
        reply = Exchange(packet, Via::kPcp, &request);
        // A PCP success or refusal stands; only no fitting answer, or an answer in another
        // version, moves on to NAT-PMP.
        if (reply.outcome != Outcome::kNoAnswer || protocols == Protocols::kPcpOnly) return reply;
    }
    return Exchange(EncodeNatPmpMap(request), Via::kNatPmp, &request);
}

Reply GatewayClient::ExternalAddress() {
    // Only NAT-PMP is asked; a gateway that answers in another version gives kNoAnswer with
    // otherVersion set.
    return Exchange(EncodeNatPmpAddressRequest(), Via::kNatPmp, nullptr);
}

}  // namespace pcp
