// The packets of PCP (RFC 6887, version 2) and NAT-PMP (RFC 6886, version 0)
// for one port mapping: requests built and answers read by pure functions.
// An answer is read strictly: its size, version, opcode and (PCP) nonce,
// protocol and internal port must fit the request it answers, else it is
// dropped whole. Addresses are dotted IPv4 texts, or IPv6 texts for PCP.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "foundation/ip_protocol.h"

namespace pcp {

constexpr int kServerPort = 5351;
// The largest PCP message (RFC 6887 §7); a datagram above it is no answer.
constexpr int kMaxPcpMessage = 1100;

using Nonce = std::array<uint8_t, 12>;

// A nonce as the kept files write it: 24 lower-case hex digits.
std::string NonceText(const Nonce& nonce);
// Reads NonceText's form back; false for anything else.
bool ReadNonce(const std::string& text, Nonce* nonce);

// The mapping's protocol, as every room names it.
using Protocol = IpProtocol;

// A mapping as asked: lifetime 0 deletes it.
struct MapRequest {
    Protocol protocol = Protocol::kTcp;
    int internalPort = 0;       // 1-65535
    int externalPort = 0;       // suggested; 0 lets the gateway choose
    uint32_t lifetime = 0;      // seconds
    std::string clientAddress;  // PCP only: the request's own source address, IPv4 or IPv6
    Nonce nonce{};              // PCP only
};

// PCP MAP request (60 bytes); "" when clientAddress is neither a dotted IPv4
// address nor an IPv6 address. An IPv4 client is carried as ::ffff:a.b.c.d
// and suggests the external address ::ffff:0.0.0.0; an IPv6 client is
// carried as it is and suggests :: (RFC 6887 §11.1).
std::string EncodePcpMap(const MapRequest& request);
// NAT-PMP mapping request (12 bytes). A delete (lifetime 0) asks for
// external port 0, as RFC 6886 §3.4 wants.
std::string EncodeNatPmpMap(const MapRequest& request);
// NAT-PMP external address request (2 bytes).
std::string EncodeNatPmpAddressRequest();

enum class Decoded {
    kAnswer,        // an answer to the request; see result
    kWrongSize,     // truncated or too long
    kWrongVersion,  // neither the protocol asked nor a version fallback
    kWrongOpcode,   // no answer, or an answer to another opcode
    kWrongNonce,    // PCP: another request's answer
    kWrongMapping,  // protocol or internal port of another mapping
    kOtherVersion,  // the gateway speaks another version (falls back)
};

// The fields of an answer that was kAnswer (or kOtherVersion).
struct Answer {
    int result = 0;               // the protocol's own result code, 0 success
    uint32_t epoch = 0;           // the gateway's epoch seconds
    uint32_t lifetime = 0;        // granted seconds
    int externalPort = 0;         // granted
    std::string externalAddress;  // dotted, or IPv6 text; "" when the answer has none
};

// Whether text is an IPv6 address (PCP's client address then is one).
bool IsIpv6Address(const std::string& text);

// Reads a PCP answer to request. A NAT-PMP "unsupported version" answer
// (version 0, result 1) or a PCP UNSUPP_VERSION answer gives kOtherVersion.
Decoded DecodePcpMapAnswer(const std::string& packet, const MapRequest& request, Answer* answer);
// Reads a NAT-PMP answer to a mapping request.
Decoded DecodeNatPmpMapAnswer(const std::string& packet, const MapRequest& request, Answer* answer);
// Reads a NAT-PMP answer to the external address request.
Decoded DecodeNatPmpAddressAnswer(const std::string& packet, Answer* answer);

// PCP result codes (RFC 6887 §7.4).
enum PcpResult {
    kPcpSuccess = 0,
    kPcpUnsuppVersion = 1,
    kPcpNotAuthorized = 2,
    kPcpMalformedRequest = 3,
    kPcpUnsuppOpcode = 4,
    kPcpUnsuppOption = 5,
    kPcpMalformedOption = 6,
    kPcpNetworkFailure = 7,
    kPcpNoResources = 8,
    kPcpUnsuppProtocol = 9,
    kPcpUserExQuota = 10,
    kPcpCannotProvideExternal = 11,
    kPcpAddressMismatch = 12,
    kPcpExcessiveRemotePeers = 13,
};

// NAT-PMP result codes (RFC 6886 §3.5).
enum NatPmpResult {
    kNatPmpSuccess = 0,
    kNatPmpUnsuppVersion = 1,
    kNatPmpNotAuthorized = 2,
    kNatPmpNetworkFailure = 3,
    kNatPmpOutOfResources = 4,
    kNatPmpUnsuppOpcode = 5,
};

// Whether the gateway lost its state between two answers: its epoch went
// down, or ran more than slightly slower than the client's own clock
// (RFC 6887 §8.5, RFC 6886 §3.6). Times are seconds; the client's from a
// steady clock.
bool EpochDropped(uint32_t lastEpoch, int64_t lastClientTime, uint32_t epoch, int64_t clientTime);

}  // namespace pcp
