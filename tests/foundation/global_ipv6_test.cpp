/*
 * Checks platform::IsGlobalIpv6 on addresses in 2000::/3, including its lowest address, and on
 * ones outside it: just below or above the block, link-local, unique local, loopback, IPv4-mapped
 * and multicast.
 */
#include <gtest/gtest.h>

#include "platform/ipv6_address.h"

namespace {

TEST(GlobalIpv6Test, GlobalIpv6IsTheBlock2000Slash3) {
    struct Case {
        const char* address;
        bool global;
    } cases[] = {
        {"2000::", true},          {"2001:db8::1", true},   {"2400:4050::1", true},
        {"3fff:ffff::1", true},    {"1fff:ffff::1", false}, {"4000::1", false},
        {"fe80::1", false},        {"fd12:3456::1", false}, {"::1", false},
        {"::ffff:7.7.7.7", false}, {"ff02::1", false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.global, platform::IsGlobalIpv6(c.address)) << c.address;
}

}  // namespace
