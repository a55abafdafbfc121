// Which families the port-open test tests, and the status line of a test
// that covered IPv6 too.
#include "app/commands/port_test_families.h"

#include <gtest/gtest.h>

#include <string>

#include "portmap/ipv6_openings.h"
#include "app/commands/port_test_status.h"
#include "app/ipv6_setting.h"
#include "app/settings_keys.h"
#include "foundation/settings.h"
#include "net/own_ipv6_address.h"
#include "platform/ipv6_address.h"
#include "porttest/port_open_check.h"
#include "tests/foundation/scratch_folder.h"
#include "upnp/pinhole.h"

namespace {

// The setting decides first: kOff gives kNotAsked even for a named address. kOn passes the chosen
// address through; a missing global address gives kNotOffered with the choice's reason. A named
// address the computer does not hold gives kCannotTest with a reason naming it, and an invalid
// setting also gives kCannotTest.
TEST(PortTestFamiliesTest, PlanFollowsTheSettingAndTheAddresses) {
    using platform::Ipv6AddressFound;
    const ChosenIpv6 global{Ipv6AddressFound::kChosen, "2001:db8::2", ""};
    const ChosenIpv6 named{Ipv6AddressFound::kChosen, "2001:db8::9", ""};
    const ChosenIpv6 none{Ipv6AddressFound::kNoGlobal, "", "グローバルIPv6アドレスがありません"};
    const ChosenIpv6 notHeld{Ipv6AddressFound::kNamedNotHeld, "2001:db8::9",
                             "このコンピューターにありません: 2001:db8::9"};
    struct Case {
        const char* name;
        Ipv6Setting setting;
        ChosenIpv6 chosen;
        Ipv6TestPlan::Kind kind;
        const char* address;
        const char* reasonPart;
    } cases[] = {
        {"off: IPv4 only", Ipv6Setting::kOff, global, Ipv6TestPlan::kNotAsked, "", ""},
        {"off wins over a named address", Ipv6Setting::kOff, named, Ipv6TestPlan::kNotAsked, "",
         ""},
        {"on: the chosen address", Ipv6Setting::kOn, global, Ipv6TestPlan::kTest, "2001:db8::2",
         ""},
        {"on without a global address", Ipv6Setting::kOn, none, Ipv6TestPlan::kNotOffered, "",
         "グローバルIPv6アドレスがありません"},
        {"named address not held", Ipv6Setting::kOn, notHeld, Ipv6TestPlan::kCannotTest, "",
         "2001:db8::9"},
        {"invalid setting", Ipv6Setting::kInvalid, global, Ipv6TestPlan::kCannotTest, "",
         "設定/IPv6の値が無効です"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ipv6TestPlan plan = PlanIpv6Test(c.setting, c.chosen);
        EXPECT_EQ(c.kind, plan.kind);
        EXPECT_EQ(c.address, plan.address);
        // An empty reasonPart is found at position 0 of any string, so for those rows this check
        // always passes; the next check is what pins an empty reason.
        EXPECT_NE(std::string::npos, plan.reason.find(c.reasonPart)) << plan.reason;
        // The reason is empty exactly for kTest and kNotAsked, and set for every outcome that
        // stops the IPv6 test.
        EXPECT_EQ(plan.kind == Ipv6TestPlan::kTest || plan.kind == Ipv6TestPlan::kNotAsked,
                  plan.reason.empty());
    }
}

// The IPv6 verdict is shown beside the IPv4 one only while it holds for the
// address the test would use now.
TEST(PortTestFamiliesTest, StatusLineAddsTheIpv6VerdictForTheCurrentAddress) {
    struct Case {
        const char* name;
        // The stored IPv4 result: 1 passed, -1 failed; any other value, such as 9, gives the
        // never-tested text.
        int ipv4;
        const char* ipv6;
        const char* storedAddress;
        const char* currentAddress;
        const char* text;
    } cases[] = {
        {"both passed", 1, "1", "2001:db8::2", "2001:db8::2",
         "◎ポート開放テストに成功しています（IPv6では成功）"},
        {"IPv6 failed", 1, "-1", "2001:db8::2", "2001:db8::2",
         "◎ポート開放テストに成功しています（IPv6では失敗）"},
        {"IPv4 failed, IPv6 passed", -1, "1", "2001:db8::2", "2001:db8::2",
         "×ポート開放テストに失敗。（IPv6では成功）"},
        {"another address now", 1, "1", "2001:db8::2", "2001:db8::3",
         "◎ポート開放テストに成功しています"},
        {"IPv6 off now", 1, "1", "2001:db8::2", "", "◎ポート開放テストに成功しています"},
        {"IPv6 not tested", 1, "", "", "2001:db8::2", "◎ポート開放テストに成功しています"},
        {"never tested", 9, "1", "2001:db8::2", "2001:db8::2",
         "？ポート開放テストが行われていません"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both resets run for each case, so no stored result or port-test state carries over from
        // the case before.
        ResetSettingsForTests();
        ResetPortOpenTestForTests();
        glb_Settings.SetInt(key::kSetupTest, c.ipv4);
        // The stored LAN and WAN match the addresses passed to PortTestStatusText, so the cases
        // differ only in the IPv4 result and the IPv6 fields.
        glb_Settings.Set(key::kSetupTestLan, "192.168.1.20");
        glb_Settings.Set(key::kSetupTestWan, "203.0.113.7");
        glb_Settings.Set(kSetupTestIpv6Key, c.ipv6);
        glb_Settings.Set(kSetupTestIpv6AddressKey, c.storedAddress);
        // The IPv6 suffix appears only when an IPv6 result is stored and its address equals
        // currentAddress; an empty current address, a different one, or no stored result leaves
        // the IPv4 text alone.
        EXPECT_EQ(c.text, PortTestStatusText("203.0.113.7", "192.168.1.20", c.currentAddress));
    }
    ResetSettingsForTests();
}

// The pinholes, PCP, the port test and the line verdict read the same kernel
// tables through one choice, so they never disagree on an address.
class Ipv6ChoiceAgreementTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetSettingsForTests();
        ResetPinholeForTests();
        // The IPv6 setting is turned on so that each consumer consults the address tables instead
        // of stopping at the setting.
        glb_Settings.Set(kIpv6SettingKey, "on");
    }
    void TearDown() override {
        // Empty paths go to the table reader after each test, and pinhole and settings state are
        // reset, so the next test starts from the defaults.
        platform::ReadIpv6TablesFromForTests("", "");
        ResetPinholeForTests();
        ResetSettingsForTests();
    }
    // The computer's addresses (kernel lines), with the default route on eth0.
    void UseAddresses(const std::string& lines) {
        // Writes both kernel tables into the scratch folder and points the reader at them; the
        // route table always holds the same single eth0 line.
        folder_.Write("if_inet6", lines);
        folder_.Write("ipv6_route",
                      "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
                      "fe800000000000000000000000000001 00000400 00000003 00000000 00000003 "
                      "eth0\n");
        platform::ReadIpv6TablesFromForTests(folder_.PathOf("if_inet6"),
                                             folder_.PathOf("ipv6_route"));
    }
    ScratchFolder folder_;
};

// Duplicate detection still runs on the only global address: nobody may use
// it yet, and the verdict does not count it either.
TEST_F(Ipv6ChoiceAgreementTest, TentativeAddressIsNoAddressForAnyone) {
    // The only global address, 2001:db8::2, is the tentative one; the second line is a link-local
    // fe80 address. The expectations show that the pinholes, PCP, the port-test plan and the line
    // verdict all treat the computer as having no usable global address.
    UseAddresses("20010db8000000000000000000000002 02 40 00 c0 eth0\n"
                 "fe800000000000000000000000000002 02 40 20 80 eth0\n");
    EXPECT_EQ(kPinholeNotOffered, FindPinholeService(""));
    // With no pinhole service offered, no pinhole address is recorded.
    EXPECT_EQ("", glb_PinholeAddress);
    portmap::Ipv6Report pcp = portmap::OpenIpv6Mappings(portmap::CommandRoute{}, "8000", "TCP");
    EXPECT_EQ(portmap::FamilyOutcome::kNotOffered, pcp.outcome) << pcp.text;
    EXPECT_EQ(Ipv6TestPlan::kNotOffered, PortTestIpv6Plan().kind);
    EXPECT_FALSE(HoldsGlobalIpv6Address());
}

TEST_F(Ipv6ChoiceAgreementTest, EveryUserTakesTheSameAddress) {
    // Three global addresses on eth0. The expectations show that the choice passes over the first
    // two lines and takes 2001:db8::3, and that the settings choice and the port-test plan give
    // the same one.
    UseAddresses("20010db80000000000000000000a0a0a 02 40 00 01 eth0\n"
                 "20010db8000000000000000000000002 02 40 00 c0 eth0\n"
                 "20010db8000000000000000000000003 02 40 00 80 eth0\n");
    EXPECT_EQ("2001:db8::3", ChooseSettingsIpv6().address);
    EXPECT_EQ("2001:db8::3", PortTestIpv6Plan().address);
    EXPECT_TRUE(HoldsGlobalIpv6Address());
    // A named address this computer does not hold stops the pinholes and the
    // test alike, and names it.
    glb_Settings.Set(kIpv6AddressKey, "2001:db8::9");
    // Once a named address is set that the computer does not hold, every consumer follows it.
    // Pinholes fail with a message naming it, the test cannot run, PCP fails, and
    // HoldsGlobalIpv6Address turns false even though other global addresses are present.
    EXPECT_EQ(kPinholeFailed, FindPinholeService("2001:db8::9"));
    EXPECT_NE(std::string::npos, glb_PinholeMessage.find("2001:db8::9")) << glb_PinholeMessage;
    EXPECT_EQ(Ipv6TestPlan::kCannotTest, PortTestIpv6Plan().kind);
    EXPECT_EQ(portmap::FamilyOutcome::kFailed, portmap::OpenIpv6Mappings(portmap::CommandRoute{}, "8000", "TCP").outcome);
    EXPECT_FALSE(HoldsGlobalIpv6Address());
}

}  // namespace
