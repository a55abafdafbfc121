/*
 * Tells whether an address must not be probed. Every address is handled as 16 bytes, with IPv4 in
 * mapped form. It is compared with a table of special prefixes and then with the host's interface
 * addresses, and the first match supplies the reason text. OwnAddresses builds that interface list
 * from getifaddrs.
 */
#include "testserver/special_target.h"

#include <ifaddrs.h>

#include <cstdint>

namespace {

struct Range {
    uint8_t prefix[16];
    int bits;
    const char* reason;
};

// An IPv4 range in its IPv4-mapped IPv6 form (::ffff:0:0/96 + bits).
constexpr Range V4(uint8_t a, uint8_t b, uint8_t c, uint8_t d, int bits, const char* reason) {
    return Range{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, a, b, c, d}, 96 + bits, reason};
}

// Ranges are checked in order and the first match wins, so :: and ::1 get their own reasons before
// the wider ::/96 entry. Mapped IPv4 addresses carry 0xff in byte 10, so they never fall in ::/96.
const Range kRanges[] = {
    V4(0, 0, 0, 0, 8, "this network (0.0.0.0/8)"),
    V4(10, 0, 0, 0, 8, "private address (10.0.0.0/8)"),
    V4(100, 64, 0, 0, 10, "carrier-grade NAT address (100.64.0.0/10)"),
    V4(127, 0, 0, 0, 8, "loopback address (127.0.0.0/8)"),
    V4(169, 254, 0, 0, 16, "link-local address (169.254.0.0/16)"),
    V4(172, 16, 0, 0, 12, "private address (172.16.0.0/12)"),
    V4(192, 0, 0, 0, 24, "IETF protocol assignment (192.0.0.0/24)"),
    V4(192, 168, 0, 0, 16, "private address (192.168.0.0/16)"),
    V4(198, 18, 0, 0, 15, "benchmarking address (198.18.0.0/15)"),
    V4(224, 0, 0, 0, 4, "multicast address (224.0.0.0/4)"),
    V4(240, 0, 0, 0, 4, "reserved address (240.0.0.0/4)"),
    {{0}, 128, "unspecified address (::)"},
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 128, "loopback address (::1)"},
    {{0}, 96, "IPv4-compatible address (::/96)"},
    {{0, 0x64, 0xff, 0x9b}, 96, "NAT64 address (64:ff9b::/96)"},
    {{0, 0x64, 0xff, 0x9b, 0, 1}, 48, "NAT64 address (64:ff9b:1::/48)"},
    {{0x01, 0x00}, 64, "discard-only address (100::/64)"},
    {{0x20, 0x01, 0x00, 0x00}, 32, "Teredo address (2001::/32)"},
    {{0x20, 0x01, 0x00, 0x10}, 28, "ORCHID address (2001:10::/28)"},
    {{0x20, 0x01, 0x00, 0x20}, 28, "ORCHIDv2 address (2001:20::/28)"},
    {{0x20, 0x01, 0x0d, 0xb8}, 32, "documentation address (2001:db8::/32)"},
    {{0x20, 0x02}, 16, "6to4 address (2002::/16)"},
    {{0xfc}, 7, "unique local address (fc00::/7)"},
    {{0xfe, 0x80}, 10, "link-local address (fe80::/10)"},
    {{0xfe, 0xc0}, 10, "site-local address (fec0::/10)"},
    {{0xff}, 8, "multicast address (ff00::/8)"},
};

bool InRange(const PeerAddress& address, const Range& range) {
    for (int bit = 0; bit < range.bits; ++bit) {
        // Compares the prefix bit by bit, most significant first. With bits 10, all of byte 0 and
        // the top two bits of byte 1 are compared, which is where fe80::/10 and fec0::/10 differ.
        int mask = 0x80 >> (bit % 8);
        if ((address.bytes[bit / 8] & mask) != (range.prefix[bit / 8] & mask)) return false;
    }
    return true;
}

}  // namespace

const char* SpecialTargetReason(const PeerAddress& target, const std::vector<PeerAddress>& own) {
    for (const Range& range : kRanges) {
        if (InRange(target, range)) return range.reason;
    }
    for (const PeerAddress& mine : own) {
        // Checked only after no range matched, so an own address that is also special reports its
        // range reason.
        if (mine.SameHost(target)) return "the test server's own address";
    }
    return nullptr;
}

std::vector<PeerAddress> OwnAddresses() {
    std::vector<PeerAddress> own;
    ifaddrs* list = nullptr;
    // When the list cannot be read it comes back empty, and only the range table applies.
    if (getifaddrs(&list) != 0) return own;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        PeerAddress address;
        // Entries without an address, or with one PeerFromSockaddr rejects, are skipped.
        if (entry->ifa_addr && PeerFromSockaddr(entry->ifa_addr, &address)) own.push_back(address);
    }
    freeifaddrs(list);
    return own;
}
