// A requester's address as sluice-testserver keeps it: IPv4 or IPv6 in one
// 16-byte form (IPv4 as ::ffff:a.b.c.d), with the TCP port it came from.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <string>

struct PeerAddress {
    uint8_t bytes[16] = {};
    uint16_t port = 0;

    // True for an IPv4 address, kept in its IPv4-mapped form.
    bool IsV4() const;
    // The IPv4 address in host byte order (IsV4 only).
    uint32_t V4() const;
    // "192.0.2.1" or "2001:db8::1".
    std::string Text() const;
    // The socket address to probe: the same address at port.
    socklen_t ToSockaddr(int port, sockaddr_storage* out) const;
    bool SameHost(const PeerAddress& other) const;
};

// The address from an accepted connection or getifaddrs; false for another
// family. An IPv4-mapped IPv6 peer becomes its IPv4 address.
bool PeerFromSockaddr(const sockaddr* address, PeerAddress* peer);

// Parses "192.0.2.1" or "2001:db8::1" (no port).
bool ParsePeerAddress(const std::string& text, PeerAddress* peer);

// The key for per-address counting: the whole IPv4 address, or the /64
// prefix of an IPv6 address, since one IPv6 line is given a whole /64.
struct AddressKey {
    uint8_t bytes[16] = {};
    bool operator==(const AddressKey& other) const;
};
AddressKey KeyOf(const PeerAddress& peer);
// A hash of key mixed with seed, so that outsiders cannot choose colliding
// addresses without knowing the seed.
uint32_t HashKey(const AddressKey& key, uint32_t seed);
