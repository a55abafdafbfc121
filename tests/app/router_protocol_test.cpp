// The commands through PCP/NAT-PMP (setting 設定/Protocol) against a fake
// NAT-PMP gateway on loopback: automatic mode falls back to it when no UPnP
// router was found, each mode keeps to its own way, and close, close-all and
// the list find the kept mappings.
#include "app/commands/router_protocol.h"

#include <gtest/gtest.h>

#include "app/commands/list_command.h"
#include "portmap/pinhole_openings.h"
#include "app/commands/port_commands.h"
#include "app/commands/port_map_command.h"
#include "app/commands/router_report.h"
#include "app/ipv6_setting.h"
#include "app/settings_keys.h"
#include "pcp/kept_mappings.h"
#include "portmap/gateway_mapping.h"
#include "tests/app/app_test_base.h"
#include "tests/support/fake_pcp_gateway.h"

namespace {

class RouterProtocolTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        RegisterSettingDefaults();
        SetMainUi(&ui_);
        ui_.window.wanPort = "8000";
        ui_.window.lanIp = "127.0.0.1";
        ui_.window.comment = "Sluice";
        // gateway_ is a member, so it is built before SetUp runs and its port can be read here;
        // without this call the pcp code would not reach the fake.
        pcp::SetGatewayForTests("127.0.0.1", gateway_.port());
        // The switch text picks what OpenCommand, CloseCommand, ListCommand and PortMapCommand do;
        // tests swap it before each later command.
        glb_SwitchText = "/open_hide";
    }
    // UPnpInit ran and found nothing.
    void NoUpnpRouter() {
        // A negative IGD state is what lets the automatic protocol choice turn to PCP/NAT-PMP in
        // these tests.
        glb_IgdState = -1;
        glb_IgdMessage = "IGDエラー3(ルーター反応なし)";
    }
    // Counts with no family named; the IPv6 tests pass pcp::Family::kIpv6 to count that family's
    // kept mappings.
    int KeptCount() const { return pcp::KeptMappingCount(); }

    FakePcpGateway gateway_;
    MainFields fields_;
};

// One test runs open, list and close in turn, because list and close only have something to find
// after the open has kept a mapping.
TEST_F(RouterProtocolTest, AutomaticFallsBackToTheGatewayAndALaterRunClosesIt) {
    NoUpnpRouter();
    ASSERT_EQ(kCommandDone, OpenCommand(ui_, fields_)) << glb_IgdMessage;
    EXPECT_EQ(std::vector<int>{kExitBatchDone}, ui_.exitCodes);
    // The fake keys its mappings by protocol letter and external port, so "T8000" with 8000 is TCP
    // 8000 mapped to internal port 8000.
    EXPECT_EQ(gateway_.Mappings(), (std::map<std::string, int>{{"T8000", 8000}}));
    ASSERT_FALSE(ui_.statusLines.empty());
    // rfind with position 0 only matches at the start, so this checks that the last status line
    // begins with the NAT-PMP MAP text.
    EXPECT_EQ(ui_.statusLines.back().rfind("PCP/NAT-PMP: NAT-PMP MAP", 0), 0u)
        << ui_.statusLines.back();
    EXPECT_EQ(KeptCount(), 1);
    EXPECT_NE(RouterReport().find("【方　式】PCP/NAT-PMP\r\n【DBGINF】NAT-PMP MAP成功"),
              std::string::npos);

    glb_SwitchText = "/list_hide";
    ListCommand(ui_, 100);
    EXPECT_EQ(ui_.output, "8000\tTCP\t127.0.0.1\t8000\t1\tNAT-PMP\t86400\n");
    ASSERT_FALSE(ui_.messages.empty());
    EXPECT_NE(ui_.messages.back().find("PCP/NAT-PMP"), std::string::npos);

    glb_SwitchText = "/close_hide";
    // Exit codes pile up across commands, so clearing them lets the next check see only the
    // close's code.
    ui_.exitCodes.clear();
    ASSERT_EQ(kCommandDone, CloseCommand(ui_, fields_)) << glb_IgdMessage;
    EXPECT_EQ(std::vector<int>{kExitBatchDone}, ui_.exitCodes);
    EXPECT_TRUE(gateway_.Mappings().empty());
    EXPECT_EQ(KeptCount(), 0);
}

// A close-all deletes every kept mapping; with 設定/Protocol UPnP only it
// sends the gateway nothing, so the kept mappings are named as still open and
// the run fails.
TEST_F(RouterProtocolTest, CloseAllDeletesEveryKeptMapping) {
    NoUpnpRouter();
    ui_.window.wanPort = "8000,9000";
    ASSERT_EQ(kCommandDone, OpenCommand(ui_, fields_)) << glb_IgdMessage;
    ASSERT_EQ(KeptCount(), 2);
    glb_SwitchText = "/closeall_hide";
    // The request count before the UPnP-only close-all, so the check below can show it sent the
    // gateway nothing.
    size_t asked = gateway_.Requests().size();
    glb_Settings.Set(key::kRouterProtocol, "upnp");
    ui_.exitCodes.clear();
    PortMapCommand(ui_, fields_);
    EXPECT_EQ(std::vector<int>{kExitBatchFailed}, ui_.exitCodes);
    EXPECT_EQ(gateway_.Requests().size(), asked);
    EXPECT_EQ(KeptCount(), 2);
    EXPECT_NE(glb_IgdMessage.find("閉じられません 127.0.0.1:8000(TCP) 127.0.0.1:9000(TCP)"),
              std::string::npos)
        << glb_IgdMessage;

    // An empty setting is the automatic mode, in which the same close-all reaches the gateway and
    // deletes both kept mappings.
    glb_Settings.Set(key::kRouterProtocol, "");
    ui_.exitCodes.clear();
    PortMapCommand(ui_, fields_);
    EXPECT_EQ(std::vector<int>{kExitBatchDone}, ui_.exitCodes);
    EXPECT_TRUE(gateway_.Mappings().empty());
    EXPECT_EQ(KeptCount(), 0);
}

TEST_F(RouterProtocolTest, UpnpOnlyNeverAsksTheGateway) {
    NoUpnpRouter();
    glb_Settings.Set(key::kRouterProtocol, "upnp");
    EXPECT_EQ(kCommandFailed, OpenCommand(ui_, fields_));
    EXPECT_EQ(std::vector<int>{kExitBatchFailed}, ui_.exitCodes);
    EXPECT_TRUE(gateway_.Requests().empty());
}

TEST_F(RouterProtocolTest, PcpOnlyLeavesTheUpnpRouterAlone) {
    AimAtFakeRouter();
    // Upper case here and lower case in the IPv6 fixture both pick the PCP way.
    glb_Settings.Set(key::kRouterProtocol, "PCP");
    ASSERT_EQ(kCommandDone, OpenCommand(ui_, fields_)) << glb_IgdMessage;
    // No UPnP action went to the fake router even though one was found.
    EXPECT_TRUE(igd_->ActionRequests().empty());
    EXPECT_EQ(gateway_.Mappings().size(), 1u);
}

TEST_F(RouterProtocolTest, AutomaticUsesTheUpnpRouterWhenThereIsOne) {
    AimAtFakeRouter();
    ASSERT_EQ(kCommandDone, OpenCommand(ui_, fields_)) << glb_IgdMessage;
    EXPECT_EQ(Requests("AddPortMapping").size(), 1u);
    EXPECT_TRUE(gateway_.Requests().empty());
}

TEST_F(RouterProtocolTest, FailuresKeepTheirExitCodes) {
    NoUpnpRouter();
    PcpGatewayScript script;
    // The gateway refuses the map; the message must carry the NAT-PMP error number and the
    // close-first advice a UPnP refusal gives.
    script.result = pcp::kNatPmpNotAuthorized;
    gateway_.SetScript(script);
    EXPECT_EQ(kCommandFailed, OpenCommand(ui_, fields_));
    EXPECT_EQ(std::vector<int>{kExitBatchFailed}, ui_.exitCodes);
    ASSERT_FALSE(ui_.messages.empty());
    EXPECT_NE(ui_.messages.back().find("⑪閉鎖を実行してから"), std::string::npos)
        << "a refusal reads like a UPnP refusal";
    EXPECT_NE(ui_.messages.back().find("NAT-PMPエラー2"), std::string::npos);

    // Another granted port: refused, deleted, and the offered port named.
    script.result = 0;
    // The gateway now grants 8000 + 5 = 8005 instead of 8000; the command treats this as a
    // failure, deletes the mapping, names 8005, and keeps nothing.
    script.portOffset = 5;
    gateway_.SetScript(script);
    ui_.exitCodes.clear();
    EXPECT_EQ(kCommandFailed, OpenCommand(ui_, fields_));
    EXPECT_EQ(std::vector<int>{kExitBatchFailed}, ui_.exitCodes);
    EXPECT_NE(ui_.messages.back().find("8005"), std::string::npos) << ui_.messages.back();
    EXPECT_TRUE(gateway_.Mappings().empty());
    EXPECT_EQ(KeptCount(), 0);
}

// With 設定/IPv6 on and the IPv4 half through PCP, the IPv6 half goes through
// PCP too: this computer's IPv6 address is mapped at the IPv6 gateway.
class RouterProtocolIpv6Test : public RouterProtocolTest {
  protected:
    void SetUp() override {
        RouterProtocolTest::SetUp();
        // The IPv6 gateway is scripted to answer PCP, so the IPv6 half can map at it.
        script_.speaksPcp = true;
        gateway6_.SetScript(script_);
        // Registers both gateways: the IPv4 fake and gateway6_ on ::1.
        pcp::SetGatewayForTests("127.0.0.1", gateway_.port(), "::1", gateway6_.port());
        glb_Settings.Set(key::kRouterProtocol, "pcp");
        glb_Settings.Set(kIpv6SettingKey, "on");
        // The IPv6 address to map is loopback, which the list later shows as the row's LAN
        // address.
        glb_Settings.Set(kIpv6AddressKey, "::1");
    }
    // Opens 8000/TCP for both families through the gateways.
    void OpenBoth() {
        glb_SwitchText = "/open_hide";
        ASSERT_EQ(kCommandDone, OpenCommand(ui_, fields_)) << glb_IgdMessage;
        // Makes sure the IPv6 mapping exists before the close tests delete it, and clears the
        // open's exit code.
        ASSERT_EQ(gateway6_.Mappings().count("T8000"), 1u);
        ui_.exitCodes.clear();
    }
    // script_ is only kept in the fixture; the change reaches gateway6_ through SetScript.
    void Script(bool speaksPcp, bool silent) {
        script_.speaksPcp = speaksPcp;
        script_.silent = silent;
        gateway6_.SetScript(script_);
    }

    // Built with true, unlike gateway_, and registered in SetUp as the ::1 gateway.
    FakePcpGateway gateway6_{true};
    PcpGatewayScript script_;
};

// The mapping is kept, listed, and each half says on the status line that
// it asks its gateway.
TEST_F(RouterProtocolIpv6Test, OpenMapsKeepsAndListsIt) {
    ASSERT_EQ(kCommandDone, OpenCommand(ui_, fields_)) << glb_IgdMessage;
    EXPECT_EQ(std::vector<int>{kExitBatchDone}, ui_.exitCodes);
    ASSERT_FALSE(ui_.statusLines.empty());
    EXPECT_NE(ui_.statusLines.back().find(" / IPv6: PCP MAP"), std::string::npos)
        << ui_.statusLines.back();
    EXPECT_EQ(gateway6_.Mappings().count("T8000"), 1u);
    EXPECT_EQ(pcp::KeptMappingCount(pcp::Family::kIpv6), 1);
    std::vector<std::string> asking;
    for (const std::string& line : ui_.statusLines) {
        if (line.find("ゲートウェイに問い合わせています") != std::string::npos)
            asking.push_back(line);
    }
    // Two asking lines, IPv4 first and then IPv6, each starting with its own port and protocol.
    ASSERT_EQ(asking.size(), 2u);
    EXPECT_EQ(asking[0].rfind("8000(TCP) Open... ", 0), 0u) << asking[0];
    EXPECT_EQ(asking[1].rfind("IPv6 8000(TCP) Open... ", 0), 0u) << asking[1];

    glb_SwitchText = "/list_hide";
    ListCommand(ui_, 100);
    // The IPv6 row names ::1 and the PCP way.
    EXPECT_NE(ui_.output.find("8000\tTCP\t::1\t8000\t1\tPCP\t"), std::string::npos) << ui_.output;
}

TEST_F(RouterProtocolIpv6Test, CloseDeletesIt) {
    OpenBoth();
    glb_SwitchText = "/close_hide";
    ASSERT_EQ(kCommandDone, CloseCommand(ui_, fields_)) << glb_IgdMessage;
    EXPECT_EQ(std::vector<int>{kExitBatchDone}, ui_.exitCodes);
    EXPECT_TRUE(gateway6_.Mappings().empty());
    EXPECT_EQ(pcp::KeptMappingCount(pcp::Family::kIpv6), 0);
}

TEST_F(RouterProtocolIpv6Test, CloseAllDeletesBothFamilies) {
    OpenBoth();
    glb_SwitchText = "/closeall_hide";
    PortMapCommand(ui_, fields_);
    EXPECT_EQ(std::vector<int>{kExitBatchDone}, ui_.exitCodes);
    EXPECT_TRUE(gateway_.Mappings().empty());
    EXPECT_TRUE(gateway6_.Mappings().empty());
    EXPECT_EQ(pcp::KeptMappingCount(pcp::Family::kIpv6), 0);
}

// A gateway that speaks NAT-PMP only offers no IPv6: said, and the run
// still succeeds.
TEST_F(RouterProtocolIpv6Test, ANatPmpOnlyGatewayOffersNoIpv6) {
    // NAT-PMP alone cannot map IPv6, so the IPv6 half reports "not offered" and the run still ends
    // as done.
    Script(false, false);
    ASSERT_EQ(kCommandDone, OpenCommand(ui_, fields_)) << glb_IgdMessage;
    EXPECT_EQ(std::vector<int>{kExitBatchDone}, ui_.exitCodes) << "IPv6 not offered";
    const std::string& notOffered = ui_.statusLines.back();
    EXPECT_NE(notOffered.find(" / IPv6: "), std::string::npos) << notOffered;
    EXPECT_NE(notOffered.find("ゲートウェイはPCP(バージョン2)に対応していません"), std::string::npos)
        << notOffered;
    EXPECT_TRUE(gateway6_.Mappings().empty());
    EXPECT_EQ(pcp::KeptMappingCount(pcp::Family::kIpv6), 0);
}

TEST_F(RouterProtocolIpv6Test, ASilentIpv6GatewayFailsTheRun) {
    // A gateway that does not answer at all is a failure; only the exit code is checked, not the
    // return value.
    Script(false, true);
    OpenCommand(ui_, fields_);
    EXPECT_EQ(std::vector<int>{kExitBatchFailed}, ui_.exitCodes) << ui_.statusLines.back();
}

}  // namespace
