// The adapter scan and the LAN address choice in the lab's client namespace,
// over the system's real interface list and a real router. The lab gives the
// client an unreachable default route; these tests put a default route via a
// router address in its place while they run and restore it afterwards.
// sluicectl runs as built, with the computer's name on loopback.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/adapter_scan.h"
#include "app/lan_address.h"
#include "app/settings_keys.h"
#include "foundation/settings.h"
#include "platform/system.h"
#include "tests/foundation/scratch_folder.h"
#include "tests/support/lab_router.h"
#include "tests/support/routed_lab.h"
#include "upnp/device_description.h"
#include "upnp/igd_session.h"
#include "upnp/local_address.h"

namespace {

class LanAddressLabTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Reset();
        UseDefaultRoute(lab::kRouterAddress);
    }
    void TearDown() override {
        lab::RunInClient("ip link set c-r up");
        lab::CommandResult restored = lab::RestoreClientRoute();
        EXPECT_EQ(0, restored.status) << restored.output;
        Reset();
    }
    static void Reset() {
        ResetSettingsForTests();
        ResetIgdSessionForTests();
        ResetDeviceDescriptionForTests();
        ResetAdapterScanForTests();
    }
    static void UseDefaultRoute(const std::string& gateway) {
        lab::CommandResult result =
            lab::RunInClient("ip route replace default via " + gateway + " dev lan0");
        ASSERT_EQ(0, result.status) << result.output;
    }
    static void UseMode(const char* mode) { glb_Settings.Set(key::kAddressMode, mode); }
    static std::string Mode() { return glb_Settings.Get(key::kAddressMode); }
    static std::string OwnAddress() {
        std::string address;
        GetLocalIP(&address);
        return address;
    }
};

TEST_F(LanAddressLabTest, SystemScanFindsClientAdapterAndRouterGateway) {
    std::vector<platform::AdapterAddress> adapters;
    ASSERT_EQ(0, platform::ListAdapterAddresses(&adapters));
    bool found = false;
    for (const platform::AdapterAddress& adapter : adapters) {
        if (adapter.address != lab::kClientAddress) continue;
        found = true;
        EXPECT_EQ("lan0", adapter.interfaceName);
        EXPECT_EQ(lab::kRouterAddress, adapter.gateway);
        EXPECT_GT(adapter.obtainedTime, 0u);
    }
    EXPECT_TRUE(found);
    Get_glb_GateWy();
    EXPECT_EQ(lab::kClientAddress, glb_LocalAdapterIP);
    EXPECT_EQ(lab::kRouterAddress, glb_GateWy);
}

TEST_F(LanAddressLabTest, Mode2TakesClientAdapter) {
    UseMode("2");
    EXPECT_EQ(lab::kClientAddress, ChooseLanAddress(""));
    EXPECT_EQ("2", Mode());
}

TEST_F(LanAddressLabTest, Mode3FindsRouterAndTakesItsAdapter) {
    UseMode("3");
    EXPECT_EQ(lab::kClientAddress, ChooseLanAddress("")) << lab::RouterLog();
    EXPECT_EQ(1, glb_IgdState);
    EXPECT_EQ(lab::kRouterAddress, glb_RouterHost);
    EXPECT_EQ(lab::kRouterAddress, glb_GateWy);
    EXPECT_EQ("3", Mode());
}

// The router answers, but the client's default route leads elsewhere.
TEST_F(LanAddressLabTest, Mode3FallsBackWhenRouterIsNotTheGateway) {
    UseDefaultRoute(lab::kSecondRouterAddress);
    UseMode("3");
    std::string own = OwnAddress();
    EXPECT_EQ(own, ChooseLanAddress(""));
    EXPECT_EQ(1, glb_IgdState);
    EXPECT_EQ("1", Mode());
    EXPECT_EQ(lab::kSecondRouterAddress, glb_GateWy);
}

TEST_F(LanAddressLabTest, Mode3FallsBackWhenRouterIsUnreachable) {
    lab::CommandResult unplugged = lab::RunInClient("ip link set c-r down");
    ASSERT_EQ(0, unplugged.status) << unplugged.output;
    UseMode("3");
    std::string own = OwnAddress();
    EXPECT_EQ(own, ChooseLanAddress(""));
    EXPECT_EQ(-1, glb_IgdState);
    EXPECT_EQ("1", Mode());
}

// Debian's hosts file maps the computer's name to 127.0.1.1, and the lab's
// client has no default route: the name gives no LAN address, but the router
// is still reached from 10.77.0.2. The hosts file is bound over /etc/hosts in
// the program's own mount namespace.
class CtlLoopbackNameLabTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(lab::Restart("v1", &error)) << error;
        lab::CommandResult restored = lab::RestoreClientRoute();
        ASSERT_EQ(0, restored.status) << restored.output;
        ASSERT_NE("", lab::CopyProgram(SLUICECTL_BINARY, scratch_.Path(), "sluicectl"));
        std::string name = platform::ComputerName();
        scratch_.Write("hosts", "127.0.0.1 localhost\n127.0.1.1 " + name + "\n");
    }
    // Standard output; standard error goes to err_.
    lab::CommandResult Run(const std::string& arguments) {
        lab::CommandResult run =
            lab::RunInClient("unshare -m sh -c 'mount --bind " + scratch_.PathOf("hosts") +
                             " /etc/hosts && exec " + scratch_.PathOf("sluicectl") + " " +
                             arguments + " </dev/null 2>" + scratch_.PathOf("err.txt") + "'");
        err_ = scratch_.Read("err.txt");
        return run;
    }
    static bool Has(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }
    ScratchFolder scratch_;
    std::string err_;
};

TEST_F(CtlLoopbackNameLabTest, InfoNamesTheAddressThatReachesTheRouter) {
    lab::CommandResult info = Run("info");
    EXPECT_EQ(0, info.status) << info.output << err_;
    EXPECT_TRUE(Has(info.output, "lan_address  10.77.0.2\n")) << info.output;
}

// The computer's own name is asked for, and gives only loopback: nothing is
// asked of the router, and the message says what the name gave.
TEST_F(CtlLoopbackNameLabTest, OwnNameModeIsRefusedAndSaysWhy) {
    lab::CommandResult open = Run("open 8000/tcp --to auto1");
    EXPECT_EQ(2, open.status) << open.output << err_;
    EXPECT_TRUE(Has(err_, platform::ComputerName())) << err_;
    EXPECT_TRUE(Has(err_, "127.0.1.1")) << err_;
    lab::CommandResult list =
        lab::RunInClient(std::string("upnpc -u http://10.77.0.1:2869/rootDesc.xml -l"));
    EXPECT_FALSE(Has(list.output, "8000->")) << list.output;
}

}  // namespace
