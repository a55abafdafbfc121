/*
 * Converts between socket addresses, text and one 16-byte form in which IPv4 is kept as
 * ::ffff:a.b.c.d, so that equality, hashing and sockaddr building use a single layout. IsV4 only
 * checks for the mapped prefix, so every other method branches on it. KeyOf and HashKey turn an
 * address into the key used for per-address counting and rate tables.
 */
#include "testserver/peer_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace {

// The first 12 bytes of an IPv4-mapped IPv6 address; the IPv4 address fills bytes 12 to 15.
const uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

}  // namespace

bool PeerAddress::IsV4() const {
    return std::memcmp(bytes, kMappedPrefix, sizeof kMappedPrefix) == 0;
}

uint32_t PeerAddress::V4() const {
    return static_cast<uint32_t>(bytes[12]) << 24 | static_cast<uint32_t>(bytes[13]) << 16 |
           static_cast<uint32_t>(bytes[14]) << 8 | bytes[15];
}

// The buffer fits the longest IPv6 text and is zero-filled, so a failed inet_ntop returns "".
std::string PeerAddress::Text() const {
    char text[INET6_ADDRSTRLEN] = {};
    if (IsV4()) {
        inet_ntop(AF_INET, bytes + 12, text, sizeof text);
    } else {
        inet_ntop(AF_INET6, bytes, text, sizeof text);
    }
    return text;
}

socklen_t PeerAddress::ToSockaddr(int targetPort, sockaddr_storage* out) const {
    // Zeroing first leaves the fields this code does not set (IPv6 flow info and scope id) at 0.
    // The return value is the length that goes with bind or connect.
    std::memset(out, 0, sizeof *out);
    if (IsV4()) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(out);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<uint16_t>(targetPort));
        std::memcpy(&v4->sin_addr, bytes + 12, 4);
        return sizeof *v4;
    }
    auto* v6 = reinterpret_cast<sockaddr_in6*>(out);
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<uint16_t>(targetPort));
    std::memcpy(&v6->sin6_addr, bytes, 16);
    return sizeof *v6;
}

// Compares all 16 bytes of the address but not the port.
bool PeerAddress::SameHost(const PeerAddress& other) const {
    return std::memcmp(bytes, other.bytes, sizeof bytes) == 0;
}

// The peer is reset first, so a false return leaves an all-zero address. An IPv6 peer that is
// IPv4-mapped keeps its ::ffff: prefix when copied, which is the same form an AF_INET peer gets.
bool PeerFromSockaddr(const sockaddr* address, PeerAddress* peer) {
    *peer = PeerAddress();
    if (address->sa_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        std::memcpy(peer->bytes, kMappedPrefix, sizeof kMappedPrefix);
        std::memcpy(peer->bytes + 12, &v4->sin_addr, 4);
        peer->port = ntohs(v4->sin_port);
        return true;
    }
    if (address->sa_family != AF_INET6) return false;
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
    std::memcpy(peer->bytes, &v6->sin6_addr, 16);
    peer->port = ntohs(v6->sin6_port);
    return true;
}

bool ParsePeerAddress(const std::string& text, PeerAddress* peer) {
    *peer = PeerAddress();
    if (inet_pton(AF_INET6, text.c_str(), peer->bytes) == 1) return true;
    std::memcpy(peer->bytes, kMappedPrefix, sizeof kMappedPrefix);
    return inet_pton(AF_INET, text.c_str(), peer->bytes + 12) == 1;
}

bool AddressKey::operator==(const AddressKey& other) const {
    return std::memcmp(bytes, other.bytes, sizeof bytes) == 0;
}

AddressKey KeyOf(const PeerAddress& peer) {
    AddressKey key;
    // IPv4 keys take all 16 bytes. IPv6 keys take only the first 8, with the rest left zero, so
    // 2001:db8::1 and 2001:db8::2 share one key.
    std::memcpy(key.bytes, peer.bytes, peer.IsV4() ? 16 : 8);
    return key;
}

// FNV-1a over the seed and the 16 bytes, with a final mix.
uint32_t HashKey(const AddressKey& key, uint32_t seed) {
    // 2166136261 and 16777619 are the 32-bit FNV offset basis and prime. Folding the seed into the
    // basis changes every hash, and the shift-multiply-shift at the end spreads the low bits.
    uint32_t hash = 2166136261u ^ seed;
    for (uint8_t b : key.bytes) hash = (hash ^ b) * 16777619u;
    hash ^= hash >> 15;
    hash *= 0x2c1b3c6du;
    return hash ^ (hash >> 12);
}
