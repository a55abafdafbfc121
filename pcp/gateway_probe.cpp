/*
 * Asks a gateway for its external address with NAT-PMP's address request, to learn whether it
 * answers at all and whether it speaks PCP instead, resending after waits of 250, 500 and 1000 ms.
 * An answer in another version marks the gateway as PCP, and a NAT-PMP answer with result 0 also
 * gives the external address. The caller's stop flag is checked before each send and in every
 * slice of at most 10 ms, ending the probe early with whatever was found.
 */
#include "pcp/gateway_probe.h"

#include <chrono>

#include "pcp/packets.h"
#include "platform/udp.h"

namespace pcp {

namespace {

const int kTryWaitsMs[] = {250, 500, 1000};
// A stop is seen within one slice: the caller that found a UPnP router
// waits that long at most for the probe's end.
constexpr int kWaitSliceMs = 10;
constexpr int kReceiveBytes = kMaxPcpMessage + 4;

int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The first fitting answer within waitMs, read from socket.
bool AwaitAnswer(platform::UdpSocket socket, const std::string& gateway, int port, int waitMs,
                 const std::atomic<bool>& stop, ProbeAnswer* probe) {
    // Ends at the end of the wait, on stop, or at the first answer that decodes.
    for (int64_t end = NowMs() + waitMs; NowMs() < end && !stop;) {
        bool readable = false;
        int left = static_cast<int>(end - NowMs());
        platform::UdpWaitReadable(socket, left < kWaitSliceMs ? left : kWaitSliceMs, &readable);
        std::string data, sender;
        int senderPort = 0;
        if (!readable ||
            platform::UdpRecvFrom(socket, kReceiveBytes, &data, &sender, &senderPort) != 0)
            continue;
        if (sender != gateway || senderPort != port) continue;
        Answer answer;
        Decoded decoded = DecodeNatPmpAddressAnswer(data, &answer);
        // An answer in another version still counts: the gateway answered, and it is marked as
        // PCP.
        if (decoded != Decoded::kAnswer && decoded != Decoded::kOtherVersion) continue;
        probe->answered = true;
        probe->pcp = decoded == Decoded::kOtherVersion;
        if (decoded == Decoded::kAnswer && answer.result == 0)
            probe->externalAddress = answer.externalAddress;
        return true;
    }
    return false;
}

}  // namespace

ProbeAnswer ProbeGateway(const std::string& gateway, int port, const std::atomic<bool>& stop) {
    ProbeAnswer probe;
    // An empty gateway returns at once, with nothing sent and answered left false.
    if (gateway.empty()) return probe;
    platform::UdpSocket socket = platform::kNoUdpSocket;
    if (platform::UdpOpenFor(gateway, &socket) != 0) return probe;
    std::string request = EncodeNatPmpAddressRequest();
    for (int waitMs : kTryWaitsMs) {
        if (stop) break;
        int sent = 0;
        platform::UdpSendTo(socket, request, gateway, port, &sent);
        if (AwaitAnswer(socket, gateway, port, waitMs, stop, &probe)) break;
    }
    platform::UdpClose(socket);
    return probe;
}

}  // namespace pcp
