// Which families the port-open test tests, and the status line of a test
// that covered IPv6 too.
#include "app/port_test_families.h"

#include <gtest/gtest.h>

#include <string>

#include "app/port_test_status.h"
#include "app/settings_keys.h"
#include "foundation/settings.h"
#include "porttest/port_open_check.h"

namespace {

TEST(PortTestFamiliesTest, PlanFollowsTheSettingAndTheAddresses) {
    struct Case {
        const char* name;
        Ipv6Setting setting;
        const char* named;
        bool namedHeld;
        const char* global;
        Ipv6TestPlan::Kind kind;
        const char* address;
        const char* reasonPart;
    } cases[] = {
        {"off: IPv4 only", Ipv6Setting::kOff, "", false, "2001:db8::2", Ipv6TestPlan::kNotAsked, "",
         ""},
        {"off wins over a named address", Ipv6Setting::kOff, "2001:db8::9", true, "",
         Ipv6TestPlan::kNotAsked, "", ""},
        {"on: the chosen global address", Ipv6Setting::kOn, "", false, "2001:db8::2",
         Ipv6TestPlan::kTest, "2001:db8::2", ""},
        {"on: the named address first", Ipv6Setting::kOn, "2001:db8::9", true, "2001:db8::2",
         Ipv6TestPlan::kTest, "2001:db8::9", ""},
        {"on without a global address", Ipv6Setting::kOn, "", false, "", Ipv6TestPlan::kNotOffered,
         "", "グローバルIPv6アドレスがありません"},
        {"named address not held", Ipv6Setting::kOn, "2001:db8::9", false, "2001:db8::2",
         Ipv6TestPlan::kCannotTest, "", "2001:db8::9"},
        {"invalid setting", Ipv6Setting::kInvalid, "", false, "2001:db8::2",
         Ipv6TestPlan::kCannotTest, "", "設定/IPv6の値が無効です"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ipv6TestPlan plan = PlanIpv6Test(c.setting, c.named, c.namedHeld, c.global);
        EXPECT_EQ(c.kind, plan.kind);
        EXPECT_EQ(c.address, plan.address);
        EXPECT_NE(std::string::npos, plan.reason.find(c.reasonPart)) << plan.reason;
        EXPECT_EQ(plan.kind == Ipv6TestPlan::kTest || plan.kind == Ipv6TestPlan::kNotAsked,
                  plan.reason.empty());
    }
}

// The IPv6 verdict is shown beside the IPv4 one only while it holds for the
// address the test would use now.
TEST(PortTestFamiliesTest, StatusLineAddsTheIpv6VerdictForTheCurrentAddress) {
    struct Case {
        const char* name;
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
        ResetSettingsForTests();
        ResetPortOpenTestForTests();
        glb_Settings.SetInt(key::kSetupTest, c.ipv4);
        glb_Settings.Set(key::kSetupTestLan, "192.168.1.20");
        glb_Settings.Set(key::kSetupTestWan, "203.0.113.7");
        glb_Settings.Set(kSetupTestIpv6Key, c.ipv6);
        glb_Settings.Set(kSetupTestIpv6AddressKey, c.storedAddress);
        EXPECT_EQ(c.text, PortTestStatusText("203.0.113.7", "192.168.1.20", c.currentAddress));
    }
    ResetSettingsForTests();
}

}  // namespace
