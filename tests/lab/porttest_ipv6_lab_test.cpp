// The built program's port-open test over IPv6 in the lab: with 設定/IPv6 on,
// "/porttest" also listens at the client's global address and asks
// sluice-testserver on the lab's internet side ([::]:8080) over IPv6 to
// connect back. Through a pinhole that "/open_hide" made it passes; without
// one the router's IPv6 firewall drops the probe and the port is reported
// closed over IPv6, while the IPv4 test through miniupnpd's mapping passes.
// The list names the server by one name with an IPv4 and an IPv6 address,
// as a real test server has; the program sees it through a hosts file bound
// over /etc/hosts in a mount namespace of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/foundation/scratch_folder.h"
#include "tests/lab/ipv6_lab_probes.h"
#include "tests/lab/testserver_process.h"
#include "tests/support/lab_router.h"
#include "tests/support/routed_lab.h"

namespace {

constexpr char kServerName[] = "sluice-lab-server";

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class PortTestIpv6LabTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(lab::EnterRoutedLab("v2", lab::WithIpv6::kYes));
        serverPid_ = lab::StartTestServer(lab::kDualStackTestServerAddress);
        ASSERT_GT(serverPid_, 0) << "sluice-testserver did not start";
        ASSERT_NE("", lab::CopyProgram(SLUICE_BINARY, scratch_.Path(), "sluice"));
        ASSERT_NE("", lab::CopyProgram(SLUICECTL_BINARY, scratch_.Path(), "sluicectl"));
        std::string url =
            std::string("http://") + kServerName + ":8080/cgi-bin/port_scan.php?port=$$PORT$$";
        scratch_.Write("CgiServer.dat", "# lab list\r\nTCP<>" + url +
                                            "<>[lab]<br><>あなたの\r\nUDP<>" + url +
                                            "&prot=1<>[lab]<br><>あなたの\r\nMES<>lab end");
        scratch_.Write("sluice.ini", "[設定]\r\nIP取得=0\r\nIPADDR=10.77.0.2\r\nIPv6=on\r\n");
        scratch_.Write("hosts", std::string(lab::kInternetAddress) + " " + kServerName + "\n" +
                                    lab::kInternetIpv6Address + " " + kServerName + "\n");
    }
    void TearDown() override {
        lab::StopTestServer(serverPid_);
        EXPECT_TRUE(lab::LeaveRoutedLab());
    }
    lab::CommandResult Run(const std::string& arguments, const std::string& program = "sluice") {
        return lab::RunInClient("unshare -m sh -c 'mount --bind " + scratch_.PathOf("hosts") +
                                " /etc/hosts && exec env -u DISPLAY -u WAYLAND_DISPLAY " +
                                scratch_.PathOf(program) + " " + arguments + " </dev/null'");
    }

    int serverPid_ = 0;
    ScratchFolder scratch_;
};

TEST_F(PortTestIpv6LabTest, WithoutAPinholeThePortIsClosedOverIpv6Only) {
    lab::CommandResult run = Run("/porttest 28800 TCP");
    EXPECT_EQ(2, run.status) << run.output << lab::RouterLog();
    EXPECT_TRUE(Has(run.output, u8"【IPv4】\n")) << run.output;
    EXPECT_TRUE(Has(run.output, u8"○テストに成功しました\n【IPv6】\n")) << run.output;
    EXPECT_TRUE(Has(run.output,
                    u8"⑦ ポート 28800 を(TCP)IPv6アドレス 2001:db8:77::2 でlistenします\n"
                    u8"→listen OK\n⑧IPv6で外部接続を試みます\n"))
        << run.output;
    EXPECT_TRUE(Has(run.output, u8"→no accept timeout(IPv6で外部接続に失敗しました)"))
        << run.output;
    EXPECT_TRUE(Has(run.output, u8"×IPv6のテストに失敗しました")) << run.output;
    EXPECT_TRUE(Has(run.output, "\nipv6: failed\nverdict: open\n")) << run.output;
    std::string ini = scratch_.Read("sluice.ini");
    EXPECT_TRUE(Has(ini, "SetupTest=1\r\n")) << ini;
    EXPECT_TRUE(Has(ini, "SetupTestIPv6=-1\r\n")) << ini;
    EXPECT_TRUE(Has(ini, "SetupTestIPv6Address=2001:db8:77::2\r\n")) << ini;
}

TEST_F(PortTestIpv6LabTest, ThroughThePinholeOfAnOpenBothFamiliesPass) {
    for (const char* protocol : {"TCP", "UDP"}) {
        SCOPED_TRACE(protocol);
        std::string port = std::string("28800 ") + protocol;
        lab::CommandResult open = Run("/open_hide " + port);
        ASSERT_EQ(1, open.status) << open.output << lab::RouterLog();
        ASSERT_TRUE(lab::HasPinhole(28800));

        lab::CommandResult run = Run("/porttest " + port);
        EXPECT_EQ(1, run.status) << run.output << lab::RouterLog();
        EXPECT_TRUE(Has(run.output, u8"→IPv6 外部接続 OK\n○IPv6のテストに成功しました\n"))
            << run.output;
        EXPECT_FALSE(Has(run.output, u8"失敗")) << run.output;
        EXPECT_TRUE(Has(run.output, "\nipv6: passed\nverdict: open\n")) << run.output;
        std::string ini = scratch_.Read("sluice.ini");
        EXPECT_TRUE(Has(ini, "SetupTest=1\r\n")) << ini;
        EXPECT_TRUE(Has(ini, "SetupTestIPv6=1\r\n")) << ini;

        std::string word = std::string("28800/") + (protocol[0] == 'T' ? "tcp" : "udp");
        lab::CommandResult ctl = Run("test " + word + " --json 2>/dev/null", "sluicectl");
        EXPECT_EQ(0, ctl.status) << ctl.output;
        nlohmann::json document = nlohmann::json::parse(ctl.output, nullptr, false);
        ASSERT_TRUE(document.is_object()) << ctl.output;
        EXPECT_EQ("passed", document.value("ipv6", "")) << ctl.output;
        EXPECT_EQ("open", document.value("verdict", "")) << ctl.output;

        Run("/close_hide " + port);
        EXPECT_FALSE(lab::HasPinhole(28800));
    }
}

}  // namespace
