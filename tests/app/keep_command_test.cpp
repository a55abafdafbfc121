// The /keep run's input check: it refuses the port lists the open command
// refuses, with the same messages, before anything reaches the router, and
// keeps the lenient meanings of reversed and open-ended ranges. A router
// that does not answer the first open is said as no router found.
#include "app/keeping/keep_command.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/commands/port_commands.h"
#include "app/commands/router_protocol.h"
#include "app/ipv6_setting.h"
#include "app/keeping/event_lines.h"
#include "app/settings_keys.h"
#include "foundation/text_catalogue.h"
#include "platform/charset.h"
#include "portmap/gateway_mapping.h"
#include "tests/app/app_test_base.h"
#include "tests/support/fake_pcp_gateway.h"
#include "upnp/local_address.h"

namespace {

constexpr char kLanAddress[] = "192.168.0.10";

class KeepCommandTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        RegisterSettingDefaults();
        AimAtFakeRouter();
        glb_Settings.Set(key::kProtocol, "TCP");
        ui_.window.lanIp = kLanAddress;
    }
    void Fields(const char* wan, const char* lan) {
        ui_.window.wanPort = wan;
        ui_.window.lanPort = lan;
        ui_.messages.clear();
        ui_.exitCodes.clear();
    }
    MainFields fields_;
};

TEST_F(KeepCommandTest, RefusesWhatOpenRefusesWithItsMessage) {
    struct Case {
        const char* wan;
        const char* lan;
    };
    const Case cases[] = {
        {"", ""},
        {"0", ""},
        {"70000", ""},
        {"abc", ""},
        {"80x", ""},
        {"8000-0", ""},
        {"8000,,8001", ""},
        {"8000,", ""},
        {"7000-7010", ""},
        {"9001,9002,9003,9004,9005,9006,9007,9008,9009,9010,9011", ""},
        {"8000", "0"},
        {"8000", "65536"},
        {"8000,8001", "9000,,9001"},
        {"8000,8001", "9000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("[") + c.wan + "] [" + c.lan + "]");
        Fields(c.wan, c.lan);
        glb_SwitchText = "/open_hide";
        EXPECT_EQ(kCommandInvalid, OpenCommand(ui_, fields_));
        ASSERT_EQ(1u, ui_.messages.size());
        std::string openMessage = ui_.messages[0];

        Fields(c.wan, c.lan);
        glb_SwitchText = "/keep";
        KeepCommandTimer(ui_, fields_);
        EXPECT_EQ(std::vector<std::string>{openMessage}, ui_.messages);
        EXPECT_EQ(std::vector<int>{kExitBatchFailed}, ui_.exitCodes);
    }
    EXPECT_TRUE(igd_->ActionRequests().empty());
}

// A loopback LAN address reaches no router elsewhere: /keep refuses it as
// /open does, naming it, before the router is asked.
TEST_F(KeepCommandTest, RefusesALoopbackLanAddressAsOpenDoes) {
    for (const char* address : {"127.0.0.1", "127.0.1.1"}) {
        SCOPED_TRACE(address);
        ui_.window.lanIp = address;
        Fields("8000", "");
        glb_SwitchText = "/open_hide";
        EXPECT_EQ(kCommandInvalid, OpenCommand(ui_, fields_));
        ASSERT_EQ(1u, ui_.messages.size());
        std::string openMessage = ui_.messages[0];
        EXPECT_EQ(0u, openMessage.find(kNoLanAddressMessage)) << openMessage;
        EXPECT_NE(std::string::npos, openMessage.find(address)) << openMessage;

        Fields("8000", "");
        glb_SwitchText = "/keep";
        KeepCommandTimer(ui_, fields_);
        EXPECT_EQ(std::vector<std::string>{openMessage}, ui_.messages);
        EXPECT_EQ(std::vector<int>{kExitBatchFailed}, ui_.exitCodes);
    }
    EXPECT_TRUE(igd_->ActionRequests().empty());
}

TEST_F(KeepCommandTest, ReversedAndOpenEndedRangesKeepTheirLowPort) {
    Fields("8005-8000,7000-", "");
    glb_SwitchText = "/keep";
    KeepCommandTimer(ui_, fields_);
    EXPECT_TRUE(ui_.messages.empty());
    EXPECT_EQ((std::vector<std::string>{"8005", "7000"}),
              Sent("AddPortMapping", "NewExternalPort"));
    EndKeepRun(ui_);
    EXPECT_EQ((std::vector<std::string>{"8005", "7000"}),
              Sent("DeletePortMapping", "NewExternalPort"));
    EXPECT_EQ(std::vector<int>{kExitBatchDone}, ui_.exitCodes);
}

// A router that stops answering before the first port is open: the run
// says that no router was found and ends with 2, and never says that it
// searches for the router again.
TEST_F(KeepCommandTest, NoRouterAtTheFirstOpenIsSaidAsNoRouterFound) {
    struct Row {
        const char* name;
        bool throughGateway;  // a silent PCP/NAT-PMP gateway, else a UPnP router gone
    };
    const Row rows[] = {{"silent gateway", true}, {"UPnP router gone", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ResetKeepingForTests();
        glb_Settings.Set(kIpv6SettingKey, "off");
        FakePcpGateway gateway;
        PcpGatewayScript silent;
        silent.silent = true;
        gateway.SetScript(silent);
        if (row.throughGateway) {
            pcp::SetGatewayForTests("127.0.0.1", gateway.port());
            glb_Settings.Set(key::kRouterProtocol, "pcp");
            ui_.window.lanIp = "127.0.0.1";  // the fake gateway maps to this computer
        } else {
            pcp::SetGatewayForTests("", 0);
            glb_Settings.Set(key::kRouterProtocol, "upnp");
            ui_.window.lanIp = kLanAddress;
            glb_IgdState = 1;
            glb_ControlURL = "http://127.0.0.1:1/ctl";  // nothing listens there
        }
        std::ostringstream lines;
        SetEventLineStream(&lines);
        Fields("8000", "");
        glb_SwitchText = "/keep";
        KeepCommandTimer(ui_, fields_);
        SetEventLineStream(nullptr);
        std::string searching =
            platform::Cp932ToUtf8(Tr("ルーターが応答しません。ルーターを探し直します"));
        EXPECT_EQ(lines.str().find(searching), std::string::npos) << lines.str();
        ASSERT_EQ(1u, ui_.messages.size()) << lines.str();
        EXPECT_EQ(0u, ui_.messages[0].find(kRouterNotFound)) << ui_.messages[0];
        EXPECT_EQ(std::vector<int>{kExitBatchFailed}, ui_.exitCodes);
    }
}

}  // namespace
