// A datagram from the gateway's port, read as an answer to a PCP MAP (from an
// IPv4 and from an IPv6 client) and to NAT-PMP mapping and address requests.
// An answer taken must fit the request: ports within 0-65535, an external
// address of the client's family or none, and an answer that grants nothing
// when it carries an error.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pcp/packets.h"
#include "pcp/result_text.h"

namespace {

void CheckAnswer(pcp::Decoded decoded, const pcp::Answer& answer, bool ipv6 = false) {
    if (decoded != pcp::Decoded::kAnswer) return;
    if (answer.externalPort < 0 || answer.externalPort > 65535) std::abort();
    if (!ipv6 && answer.externalAddress.size() > 15) std::abort();
    if (ipv6 && !answer.externalAddress.empty() && !pcp::IsIpv6Address(answer.externalAddress))
        std::abort();
    if (answer.result != 0 && (answer.externalPort != 0 || !answer.externalAddress.empty()))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string packet(reinterpret_cast<const char*>(data), size);
    pcp::MapRequest request;
    request.internalPort = 8000;
    request.externalPort = 8000;
    request.lifetime = 7200;
    request.clientAddress = "192.168.1.10";
    request.nonce = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    pcp::Answer answer;
    for (pcp::Protocol protocol : {pcp::Protocol::kTcp, pcp::Protocol::kUdp}) {
        request.protocol = protocol;
        pcp::Decoded decoded = pcp::DecodePcpMapAnswer(packet, request, &answer);
        CheckAnswer(decoded, answer);
        if (decoded == pcp::Decoded::kAnswer && packet.size() > pcp::kMaxPcpMessage) std::abort();
        if (decoded == pcp::Decoded::kAnswer) pcp::PcpResultExplanation(answer.result);
        decoded = pcp::DecodeNatPmpMapAnswer(packet, request, &answer);
        CheckAnswer(decoded, answer);
        if (decoded == pcp::Decoded::kAnswer && packet.size() != 16 && packet.size() != 8)
            std::abort();
        if (decoded == pcp::Decoded::kAnswer) pcp::NatPmpResultExplanation(answer.result);
    }
    CheckAnswer(pcp::DecodeNatPmpAddressAnswer(packet, &answer), answer);
    request.clientAddress = "2001:db8:77::2";
    CheckAnswer(pcp::DecodePcpMapAnswer(packet, request, &answer), answer, true);
    return 0;
}
