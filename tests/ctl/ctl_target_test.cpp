// The LAN address sluicectl's mappings point to, chosen after the router is
// found. The router here is only named (nothing is sent): on loopback, where
// the address that reaches it is a loopback one too, or elsewhere.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/ctl/ctl_session.h"
#include "foundation/settings.h"
#include "upnp/device_description.h"
#include "upnp/igd_session.h"
#include "upnp/local_address.h"

namespace {

class CtlTargetTest : public ::testing::Test {
  protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() {
        ResetIgdSessionForTests();
        ResetDeviceDescriptionForTests();
        ResetLocalAddressForTests();
        ResetSettingsForTests();
    }
    static void RouterFoundAt(const char* host) {
        glb_IgdState = 1;
        glb_RouterHost = host;
    }
};

// Without --to, and with --to auto, the address is the one this computer
// reaches the router from.
TEST_F(CtlTargetTest, AutoTakesTheAddressThatReachesTheRouter) {
    RouterFoundAt("127.0.0.1");
    const std::optional<LanTarget> targets[] = {std::nullopt,
                                                LanTarget{kLanTargetTowardRouter, ""}};
    for (const std::optional<LanTarget>& target : targets) {
        std::string refusal = "untouched";
        EXPECT_EQ("127.0.0.1", TargetAddress(target, &refusal));
        EXPECT_EQ("", refusal);
    }
}

// A loopback address is never sent to a router elsewhere, however it was
// found; another fixed address is sent as given.
TEST_F(CtlTargetTest, LoopbackIsRefusedForARouterElsewhere) {
    RouterFoundAt("192.0.2.1");
    std::string refusal;
    EXPECT_EQ("", TargetAddress(LanTarget{kLanTargetFixed, "127.0.1.1"}, &refusal));
    EXPECT_EQ(0u, refusal.find(kNoLanAddressMessage)) << refusal;
    EXPECT_NE(std::string::npos, refusal.find("127.0.1.1")) << refusal;
    EXPECT_EQ("10.0.0.5", TargetAddress(LanTarget{kLanTargetFixed, "10.0.0.5"}, &refusal));
    EXPECT_EQ("", refusal);
}

}  // namespace
