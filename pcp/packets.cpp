/*
 * Builds PCP MAP and NAT-PMP requests byte by byte in big-endian order, and reads answers back
 * through the same small byte helpers. Each decoder checks the packet size before it reads, so
 * every offset stays in range. DecodePcpMapAnswer also recognises a NAT-PMP "unsupported version"
 * reply, so a caller can fall back. Both NAT-PMP decoders share NatPmpHeader for version, opcode,
 * result and epoch. EpochDropped compares two answers' epochs against the client's clock, and
 * NonceText and ReadNonce give the nonce its text form. Nothing here keeps state between calls.
 */
#include "pcp/packets.h"

#include <algorithm>
#include <cstring>

#include "platform/adapters.h"
#include "platform/ipv6_address.h"

namespace pcp {

namespace {

constexpr uint8_t kPcpVersion = 2;
constexpr uint8_t kNatPmpVersion = 0;
constexpr uint8_t kPcpMapOpcode = 1;
constexpr uint8_t kAnswerBit = 0x80;
// PCP header offsets: version 0, opcode 1, result 3 (in answers), lifetime 4-7. In requests the
// client address fills 8-23; in answers the epoch fills 8-11.
constexpr size_t kPcpHeader = 24;
// MAP payload offsets from 24: nonce 24-35, protocol 36, reserved 37-39, internal port 40-41,
// external port 42-43, external address 44-59.
constexpr size_t kPcpMapPayload = 36;
constexpr size_t kPcpMapMessage = kPcpHeader + kPcpMapPayload;
constexpr size_t kNatPmpHeader = 8;  // version, opcode, result, epoch
// NAT-PMP mapping answer: the header, then internal port 8-9, external port 10-11 and lifetime
// 12-15.
constexpr size_t kNatPmpMapAnswer = 16;
// NAT-PMP address answer: the header, then the IPv4 address at 8-11.
constexpr size_t kNatPmpAddressAnswer = 12;
constexpr uint8_t kIanaTcp = 6;
constexpr uint8_t kIanaUdp = 17;

// Writes the low 16 bits high byte first. For example, 5351 (0x14E7) appends 0x14 and then 0xE7.
void Put16(std::string* out, int value) {
    out->push_back(static_cast<char>((value >> 8) & 0xFF));
    out->push_back(static_cast<char>(value & 0xFF));
}

void Put32(std::string* out, uint32_t value) {
    Put16(out, static_cast<int>(value >> 16));
    Put16(out, static_cast<int>(value & 0xFFFF));
}

// There is no bounds check here, so every caller must first prove the packet is long enough.
uint8_t Byte(const std::string& packet, size_t at) {
    return static_cast<uint8_t>(packet[at]);
}

int Get16(const std::string& packet, size_t at) {
    return Byte(packet, at) << 8 | Byte(packet, at + 1);
}

uint32_t Get32(const std::string& packet, size_t at) {
    return static_cast<uint32_t>(Get16(packet, at)) << 16 |
           static_cast<uint32_t>(Get16(packet, at + 2));
}

std::string Dotted(const std::string& packet, size_t at) {
    return std::to_string(Byte(packet, at)) + "." + std::to_string(Byte(packet, at + 1)) + "." +
           std::to_string(Byte(packet, at + 2)) + "." + std::to_string(Byte(packet, at + 3));
}

// An IPv4 address as PCP carries it: ::ffff:a.b.c.d.
void PutMappedIpv4(std::string* out, const std::array<uint8_t, 4>& bytes) {
    // Ten zero bytes and two 0xFF bytes, followed by the four address bytes, make the 16-byte
    // ::ffff:a.b.c.d form.
    out->append(10, '\0');
    out->append(2, '\xFF');
    for (uint8_t byte : bytes) out->push_back(static_cast<char>(byte));
}

bool IsMappedIpv4(const std::string& packet, size_t at) {
    for (size_t i = 0; i < 10; ++i) {
        if (Byte(packet, at + i) != 0) return false;
    }
    return Byte(packet, at + 10) == 0xFF && Byte(packet, at + 11) == 0xFF;
}

bool IsUnspecified(const std::string& packet, size_t at) {
    for (size_t i = 0; i < 16; ++i) {
        if (Byte(packet, at + i) != 0) return false;
    }
    return true;
}

std::string Ipv6At(const std::string& packet, size_t at) {
    platform::Ipv6Bytes bytes{};
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = Byte(packet, at + i);
    return platform::Ipv6Text(bytes);
}

// The client address field and the suggested external address of a MAP
// request; false when the client address is no address.
bool PutAddresses(const std::string& client, std::string* clientField, std::string* external) {
    uint32_t networkOrder = 0;
    if (platform::ParseDotted(client, &networkOrder)) {
        std::array<uint8_t, 4> v4{};
        std::memcpy(v4.data(), &networkOrder, v4.size());
        PutMappedIpv4(clientField, v4);
        PutMappedIpv4(external, {0, 0, 0, 0});
        return true;
    }
    platform::Ipv6Bytes v6{};
    // A text must hold a colon to be taken as IPv6. IsIpv6Address applies the same test, so the
    // encoder and its callers agree.
    if (client.find(':') == std::string::npos || !platform::ParseIpv6(client, &v6)) return false;
    clientField->assign(v6.begin(), v6.end());
    external->assign(16, '\0');
    return true;
}

uint8_t IanaProtocol(Protocol protocol) {
    return protocol == Protocol::kTcp ? kIanaTcp : kIanaUdp;
}

// NAT-PMP's opcodes: 1 maps UDP, 2 maps TCP.
uint8_t NatPmpOpcode(Protocol protocol) {
    // The answer must echo this opcode with 0x80 added.
    return protocol == Protocol::kUdp ? 1 : 2;
}

// A NAT-PMP answer's first eight bytes: version 0, the expected opcode.
Decoded NatPmpHeader(const std::string& packet, uint8_t opcode, size_t size, Answer* answer) {
    if (packet.size() < kNatPmpHeader) return Decoded::kWrongSize;
    if (Byte(packet, 0) != kNatPmpVersion) return Decoded::kWrongVersion;
    // Example: a UDP mapping answer must have opcode byte 0x81, a TCP one 0x82, and an address
    // answer 0x80.
    if (Byte(packet, 1) != (kAnswerBit | opcode)) return Decoded::kWrongOpcode;
    answer->result = Get16(packet, 2);
    answer->epoch = Get32(packet, 4);
    // Error answers may stop after the header; a success must be whole.
    if (packet.size() == kNatPmpHeader && answer->result != kNatPmpSuccess) return Decoded::kAnswer;
    return packet.size() == size ? Decoded::kAnswer : Decoded::kWrongSize;
}

// A NAT-PMP gateway's answer to a PCP request: version 0, result
// "unsupported version" (RFC 6887 Appendix A).
Decoded NatPmpVersionAnswer(const std::string& packet, Answer* answer) {
    if (packet.size() < kNatPmpHeader) return Decoded::kWrongSize;
    // Any other result in a version-0 packet is not treated as a fallback.
    if (Get16(packet, 2) != kNatPmpUnsuppVersion) return Decoded::kWrongVersion;
    answer->result = kNatPmpUnsuppVersion;
    return Decoded::kOtherVersion;
}

}  // namespace

bool IsIpv6Address(const std::string& text) {
    platform::Ipv6Bytes bytes{};
    return text.find(':') != std::string::npos && platform::ParseIpv6(text, &bytes);
}

std::string EncodePcpMap(const MapRequest& request) {
    std::string client, external;
    if (!PutAddresses(request.clientAddress, &client, &external)) return std::string();
    std::string out;
    out.push_back(static_cast<char>(kPcpVersion));
    out.push_back(static_cast<char>(kPcpMapOpcode));
    Put16(&out, 0);
    // The lifetime fills bytes 4-7, so the client address that follows lands at 8-23.
    Put32(&out, request.lifetime);
    out += client;
    out.append(reinterpret_cast<const char*>(request.nonce.data()), request.nonce.size());
    out.push_back(static_cast<char>(IanaProtocol(request.protocol)));
    // Three reserved bytes after the protocol byte bring the internal port to offset 40.
    out.append(3, '\0');
    Put16(&out, request.internalPort);
    Put16(&out, request.externalPort);
    out += external;
    return out;
}

std::string EncodeNatPmpMap(const MapRequest& request) {
    std::string out;
    out.push_back(static_cast<char>(kNatPmpVersion));
    out.push_back(static_cast<char>(NatPmpOpcode(request.protocol)));
    Put16(&out, 0);
    Put16(&out, request.internalPort);
    Put16(&out, request.lifetime == 0 ? 0 : request.externalPort);
    Put32(&out, request.lifetime);
    return out;
}

std::string EncodeNatPmpAddressRequest() {
    // Two zero bytes, version 0 and opcode 0; the answer echoes the opcode as 0x80.
    return std::string(2, '\0');
}

Decoded DecodePcpMapAnswer(const std::string& packet, const MapRequest& request, Answer* answer) {
    *answer = Answer();
    // Fewer than 4 bytes cannot be an answer in either protocol.
    if (packet.size() < 4) return Decoded::kWrongSize;
    // A version byte of 0 means a NAT-PMP gateway answered. It is handled before PCP's size rules,
    // which a NAT-PMP reply need not meet.
    if (Byte(packet, 0) == kNatPmpVersion) return NatPmpVersionAnswer(packet, answer);
    // PCP messages are whole 32-bit words of at most 1100 bytes, so a 62-byte datagram is refused
    // here.
    if (packet.size() > kMaxPcpMessage || packet.size() % 4 != 0) return Decoded::kWrongSize;
    if (packet.size() < kPcpHeader) return Decoded::kWrongSize;
    if (Byte(packet, 1) != (kAnswerBit | kPcpMapOpcode)) return Decoded::kWrongOpcode;
    answer->result = Byte(packet, 3);
    answer->lifetime = Get32(packet, 4);
    answer->epoch = Get32(packet, 8);
    // UNSUPP_VERSION names the version the gateway speaks instead of ours.
    if (answer->result == kPcpUnsuppVersion) return Decoded::kOtherVersion;
    if (Byte(packet, 0) != kPcpVersion) return Decoded::kWrongVersion;
    if (packet.size() < kPcpMapMessage) return Decoded::kWrongSize;
    // The nonce at 24-35 ties the answer to this request. An answer to another request for the
    // same port fails here.
    if (!std::equal(request.nonce.begin(), request.nonce.end(),
                    reinterpret_cast<const uint8_t*>(packet.data()) + kPcpHeader))
        return Decoded::kWrongNonce;
    // The protocol at 36 and the internal port at 40 must match the request, even when the result
    // is an error.
    if (Byte(packet, 36) != IanaProtocol(request.protocol) ||
        Get16(packet, 40) != request.internalPort)
        return Decoded::kWrongMapping;
    // An error result still gives kAnswer, with result, lifetime and epoch set and port and
    // address left empty.
    if (answer->result != kPcpSuccess) return Decoded::kAnswer;
    answer->externalPort = Get16(packet, 42);
    // The external address is of the client's family, or none is taken.
    bool mapped = IsMappedIpv4(packet, 44);
    if (!IsIpv6Address(request.clientAddress)) {
        if (mapped) answer->externalAddress = Dotted(packet, 56);
    } else if (!mapped && !IsUnspecified(packet, 44)) {
        answer->externalAddress = Ipv6At(packet, 44);
    }
    return Decoded::kAnswer;
}

Decoded DecodeNatPmpMapAnswer(const std::string& packet, const MapRequest& request,
                              Answer* answer) {
    *answer = Answer();
    Decoded header = NatPmpHeader(packet, NatPmpOpcode(request.protocol), kNatPmpMapAnswer, answer);
    // A header-only answer that passed NatPmpHeader carries an error result and has no further
    // fields to read.
    if (header != Decoded::kAnswer || packet.size() == kNatPmpHeader) return header;
    // The internal port echoed at 8-9 must match, so an answer for another of our ports is
    // refused.
    if (Get16(packet, 8) != request.internalPort) return Decoded::kWrongMapping;
    // A refusal grants nothing, whatever its remaining bytes say.
    if (answer->result != kNatPmpSuccess) return Decoded::kAnswer;
    answer->externalPort = Get16(packet, 10);
    answer->lifetime = Get32(packet, 12);
    return Decoded::kAnswer;
}

Decoded DecodeNatPmpAddressAnswer(const std::string& packet, Answer* answer) {
    *answer = Answer();
    // Opcode 0, so the answer's opcode byte must be 0x80.
    Decoded header = NatPmpHeader(packet, 0, kNatPmpAddressAnswer, answer);
    if (header != Decoded::kAnswer || packet.size() == kNatPmpHeader) return header;
    if (answer->result != kNatPmpSuccess) return Decoded::kAnswer;
    answer->externalAddress = Dotted(packet, 8);
    return Decoded::kAnswer;
}

bool EpochDropped(uint32_t lastEpoch, int64_t lastClientTime, uint32_t epoch, int64_t clientTime) {
    // The sum is computed in 64 bits, so epoch 0xFFFFFFFF cannot wrap. A fall of exactly one is
    // tolerated: with last epoch 100, an epoch of 99 passes and 98 counts as dropped.
    if (epoch + 1ULL < lastEpoch) return true;
    int64_t serverDelta = static_cast<int64_t>(epoch) - static_cast<int64_t>(lastEpoch);
    int64_t clientDelta = clientTime - lastClientTime;
    // Each side's elapsed time may fall short of the other's by up to 2 s plus a sixteenth.
    // Example: last epoch 1000 at client time 500. Epoch 1100 at client 600 passes. Epoch 1050 at
    // client 600 (52 < 94) and epoch 1100 at client 550 (52 < 94) both count as dropped.
    return clientDelta + 2 < serverDelta - serverDelta / 16 ||
           serverDelta + 2 < clientDelta - clientDelta / 16;
}

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::string NonceText(const Nonce& nonce) {
    std::string text;
    for (uint8_t byte : nonce) {
        // High nibble first, so the byte 0xA3 writes "a3".
        text.push_back(kHexDigits[byte >> 4]);
        text.push_back(kHexDigits[byte & 0xF]);
    }
    return text;
}

bool ReadNonce(const std::string& text, Nonce* nonce) {
    // Exactly 24 characters are required, lower case only; upper-case hex fails because HexDigit
    // knows only 'a' to 'f'.
    if (text.size() != 2 * nonce->size()) return false;
    for (size_t i = 0; i < nonce->size(); ++i) {
        int high = HexDigit(text[2 * i]);
        int low = HexDigit(text[2 * i + 1]);
        // On failure, the bytes before the bad pair have already been written into nonce.
        if (high < 0 || low < 0) return false;
        (*nonce)[i] = static_cast<uint8_t>(high << 4 | low);
    }
    return true;
}

}  // namespace pcp
