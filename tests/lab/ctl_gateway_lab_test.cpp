// The built sluicectl through the ways other than an IPv4 UPnP IGD mapping:
// against miniupnpd without UPnP IGD (lab variant pcp, PCP and NAT-PMP), its
// open, list and close in automatic mode and with Protocol=pcp, checked
// against the router's nftables chain; and over IPv6, a pinhole that a host
// on the lab's internet side connects through to a listener on the client,
// until close removes it. Each run is one command in the client namespace,
// bounded by lab::RunInClient, so a program that hangs fails the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/foundation/scratch_folder.h"
#include "tests/lab/ipv6_lab_probes.h"
#include "tests/support/lab_router.h"

namespace {

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Whether miniupnpd's NAT chain forwards the port (the gateway's mappings
// show nowhere else: PCP cannot list them).
bool RouterForwards(int port) {
    return lab::RunInRouter("nft list chain inet filter prerouting_miniupnpd | grep -qw 'dport " +
                            std::to_string(port) + "'")
               .status == 0;
}

std::string RouterChain() {
    return lab::RunInRouter("nft list chain inet filter prerouting_miniupnpd").output;
}

class CtlGatewayLabTest : public ::testing::Test {
  protected:
    void SetUp() override {
        lab::CommandResult route = lab::RouteClientThroughRouter();
        ASSERT_EQ(0, route.status) << route.output;
        std::filesystem::copy_file(SLUICECTL_BINARY, program_);
    }
    void TearDown() override {
        lab::CommandResult restored = lab::RestoreClientRoute();
        EXPECT_EQ(0, restored.status) << restored.output;
    }
    void Settings(const std::string& lines) { scratch_.Write("sluice.ini", "[設定]\r\n" + lines); }
    // Standard output only; standard error goes to err_.
    lab::CommandResult Run(const std::string& arguments) {
        std::string errFile = scratch_.PathOf("err.txt");
        lab::CommandResult run =
            lab::RunInClient(program_ + " " + arguments + " </dev/null 2>" + errFile);
        err_ = scratch_.Read("err.txt");
        return run;
    }

    ScratchFolder scratch_;
    std::string program_ = scratch_.PathOf("sluicectl");
    std::string err_;
};

struct SettingsCase {
    const char* name;
    const char* lines;
};

// The router answers no UPnP search: automatic mode takes the gateway as
// Protocol=pcp does. Each run is a process of its own, so the list and the
// close find the mapping in the kept file that the open wrote.
TEST_F(CtlGatewayLabTest, OpenListAndCloseThroughThePcpGateway) {
    std::string error;
    ASSERT_TRUE(lab::Restart("pcp", &error)) << error;
    for (const SettingsCase& setting :
         {SettingsCase{"auto", ""}, SettingsCase{"Protocol=pcp", "Protocol=pcp\r\n"}}) {
        SCOPED_TRACE(setting.name);
        Settings(setting.lines);
        lab::CommandResult open = Run("open 8000/tcp");
        EXPECT_EQ(0, open.status) << open.output << err_ << lab::RouterLog();
        EXPECT_TRUE(Has(open.output, "opened 8000/tcp  ")) << open.output;
        EXPECT_TRUE(Has(open.output, ":8000 -> 10.77.0.2:8000  lease ")) << open.output;
        EXPECT_TRUE(RouterForwards(8000)) << RouterChain() << lab::RouterLog();

        lab::CommandResult list = Run("list");
        EXPECT_EQ(0, list.status) << list.output << err_;
        EXPECT_TRUE(Has(list.output, "8000/tcp  ")) << list.output << err_;
        EXPECT_TRUE(Has(list.output, ":8000 -> 10.77.0.2:8000  ")) << list.output;
        nlohmann::json listed = nlohmann::json::parse(Run("list --json").output, nullptr, false);
        ASSERT_TRUE(listed.is_array()) << listed << err_;
        ASSERT_EQ(1u, listed.size()) << listed;
        EXPECT_EQ("tcp", listed[0]["protocol"]) << listed;
        EXPECT_EQ(8000, listed[0]["external_port"]) << listed;
        EXPECT_EQ("10.77.0.2", listed[0]["internal_client"]) << listed;
        EXPECT_EQ(8000, listed[0]["internal_port"]) << listed;

        lab::CommandResult close = Run("close 8000/tcp");
        EXPECT_EQ(0, close.status) << close.output << err_ << lab::RouterLog();
        EXPECT_EQ("closed 8000/tcp\n", close.output);
        EXPECT_FALSE(RouterForwards(8000)) << RouterChain();
        lab::CommandResult empty = Run("list");
        EXPECT_EQ(0, empty.status) << err_;
        EXPECT_EQ("", empty.output);
    }
}

// close --all closes every mapping the kept file holds through the gateway,
// of both protocols, since the gateway itself lists none.
TEST_F(CtlGatewayLabTest, CloseAllClosesEveryKeptGatewayMapping) {
    std::string error;
    ASSERT_TRUE(lab::Restart("pcp", &error)) << error;
    lab::CommandResult open = Run("open 8000/tcp 9000/udp");
    ASSERT_EQ(0, open.status) << open.output << err_ << lab::RouterLog();
    ASSERT_TRUE(RouterForwards(8000) && RouterForwards(9000)) << RouterChain();

    lab::CommandResult closed = Run("close --all");
    EXPECT_EQ(0, closed.status) << closed.output << err_ << lab::RouterLog();
    EXPECT_FALSE(RouterForwards(8000)) << RouterChain();
    EXPECT_FALSE(RouterForwards(9000)) << RouterChain();
    EXPECT_EQ("", Run("list").output) << err_;
}

// The IPv6 half: the lab's router 1 with its IPv6 firewall (which drops new
// inbound IPv6 unless a pinhole lets it in), asked for by the setting or by
// the option, through UPnP IGD pinholes on v2 and through PCP on variant pcp.
class CtlIpv6LabTest : public CtlGatewayLabTest {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(lab::EnableIpv6(&error)) << error;
        CtlGatewayLabTest::SetUp();
    }
};

struct Ipv6Case {
    const char* variant;
    const char* settings;
    const char* option;
    bool ipv4Too;  // whether the IPv4 mapping is made beside the pinhole
};

TEST_F(CtlIpv6LabTest, OpenLetsTheInternetReachTheListenerUntilClose) {
    lab::Ipv6Server server(8000);
    ASSERT_TRUE(server.Listening());
    for (const Ipv6Case& c : {Ipv6Case{"v2", "IPv6=on\r\n", "", true},
                              Ipv6Case{"v2", "", " --ipv6-only", false},
                              Ipv6Case{"pcp", "Protocol=pcp\r\nIPv6=on\r\n", "", true}}) {
        SCOPED_TRACE(std::string(c.variant) + " " + c.settings + c.option);
        std::string error;
        ASSERT_TRUE(lab::Restart(c.variant, &error)) << error;
        Settings(c.settings);
        ASSERT_FALSE(lab::InternetReaches(8000)) << "no pinhole yet";

        lab::CommandResult open = Run(std::string("open 8000/tcp") + c.option);
        EXPECT_EQ(0, open.status) << open.output << err_ << lab::RouterLog();
        EXPECT_TRUE(Has(err_, "IPv6: ")) << err_;
        EXPECT_TRUE(lab::HasPinhole(8000)) << lab::PinholeChain() << lab::RouterLog();
        EXPECT_TRUE(Has(lab::PinholeChain(), lab::kClientInRule)) << lab::PinholeChain();
        EXPECT_TRUE(lab::InternetReaches(8000));
        EXPECT_FALSE(lab::InternetReaches(8001)) << "only the opened port";
        EXPECT_EQ(c.ipv4Too, RouterForwards(8000)) << RouterChain();

        lab::CommandResult close = Run(std::string("close 8000/tcp") + c.option);
        EXPECT_EQ(0, close.status) << close.output << err_ << lab::RouterLog();
        EXPECT_FALSE(lab::HasAnyPinhole()) << lab::PinholeChain();
        EXPECT_FALSE(lab::InternetReaches(8000));
        EXPECT_FALSE(RouterForwards(8000)) << RouterChain();
    }
}

}  // namespace
