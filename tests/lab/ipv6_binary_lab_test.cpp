// The built program opening a server over IPv6 in the lab: with 設定/IPv6 on,
// a batch open adds a pinhole in miniupnpd's nftables chain for the client's
// global address, a host on the lab's internet side reaches the server only
// while it exists, and a batch close removes it through the kept UniqueID.
// On a router that speaks PCP instead of UPnP the same open maps the global
// address through PCP over IPv6, and a second run deletes it with its nonce.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/foundation/scratch_folder.h"
#include "tests/lab/ipv6_lab_probes.h"
#include "tests/support/lab_router.h"
#include "tests/support/routed_lab.h"

namespace {

using lab::HasAnyPinhole;
using lab::HasPinhole;
using lab::InternetReaches;
using lab::Ipv6Server;
using lab::kClientInRule;
using lab::PinholeChain;

class Ipv6BinaryLabTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(lab::EnterRoutedLab("v2", lab::WithIpv6::kYes));
        ASSERT_NE("", lab::CopyProgram(SLUICE_BINARY, scratch_.Path(), "sluice"));
    }
    void TearDown() override { EXPECT_TRUE(lab::LeaveRoutedLab()); }
    void Settings(const std::string& lines) { scratch_.Write("sluice.ini", "[設定]\r\n" + lines); }
    lab::CommandResult Run(const std::string& arguments) {
        return lab::RunInClient("env -u DISPLAY -u WAYLAND_DISPLAY " + program_ + " " + arguments +
                                " </dev/null");
    }

    ScratchFolder scratch_;
    std::string program_ = scratch_.PathOf("sluice");
};

TEST_F(Ipv6BinaryLabTest, OpenAddsAPinholeThatLetsTheInternetInUntilClose) {
    Settings("IPv6=on\r\n");
    Ipv6Server server(8000);
    ASSERT_TRUE(server.Listening());
    EXPECT_FALSE(InternetReaches(8000));

    lab::CommandResult open = Run("/open_hide 8000 TCP");
    EXPECT_EQ(1, open.status) << open.output << lab::RouterLog();
    EXPECT_NE(std::string::npos, open.output.find("IPv4: ")) << open.output;
    EXPECT_NE(std::string::npos,
              open.output.find(u8"IPv6: ピンホールを開きました [2001:db8:77::2]:8000(TCP)（"))
        << open.output;
    EXPECT_TRUE(HasPinhole(8000)) << PinholeChain();
    EXPECT_NE(std::string::npos, PinholeChain().find(kClientInRule)) << PinholeChain();
    EXPECT_TRUE(InternetReaches(8000));
    EXPECT_FALSE(InternetReaches(8001));  // only the opened port

    std::string kept = scratch_.Read("sluice-openings.txt");
    EXPECT_NE(std::string::npos, kept.find("UPnP-pinhole\tIPv6\tTCP\t8000\t2001:db8:77::2\t8000\t"))
        << kept;
    EXPECT_NE(std::string::npos, kept.find("\t86400\t")) << kept;
    lab::CommandResult list = lab::RunInClient("env -u DISPLAY -u WAYLAND_DISPLAY " + program_ +
                                               " /list_hide </dev/null 2>/dev/null");
    EXPECT_EQ(1, list.status) << list.output;
    EXPECT_NE(std::string::npos, list.output.find("8000\tTCP\t10.77.0.2\t8000\t")) << list.output;
    EXPECT_NE(std::string::npos, list.output.find("[2001:db8:77::2]:8000\tTCP\t")) << list.output;

    lab::CommandResult closed = Run("/close_hide 8000 TCP");
    EXPECT_EQ(1, closed.status) << closed.output << lab::RouterLog();
    EXPECT_NE(std::string::npos, closed.output.find(u8"IPv6: ピンホールを閉じました"))
        << closed.output;
    EXPECT_FALSE(HasAnyPinhole()) << PinholeChain();
    EXPECT_FALSE(InternetReaches(8000));
    EXPECT_FALSE(std::filesystem::exists(scratch_.PathOf("sluice-openings.txt")));
}

TEST_F(Ipv6BinaryLabTest, CloseAllClosesTheKeptPinholesToo) {
    Settings("IPv6=on\r\n");
    ASSERT_EQ(1, Run("/open_hide 8000-8001 UDP").status) << lab::RouterLog();
    EXPECT_TRUE(HasPinhole(8000) && HasPinhole(8001)) << PinholeChain();
    lab::CommandResult closeAll = Run("/closeall_hide");
    EXPECT_EQ(1, closeAll.status) << closeAll.output;
    EXPECT_FALSE(HasAnyPinhole()) << PinholeChain();
}

TEST_F(Ipv6BinaryLabTest, WithoutTheSettingAnOpenStaysIpv4Only) {
    lab::CommandResult open = Run("/open_hide 8000 TCP");
    EXPECT_EQ(1, open.status) << open.output;
    EXPECT_FALSE(HasAnyPinhole()) << PinholeChain();
    EXPECT_EQ(std::string::npos, open.output.find("IPv6")) << open.output;
    EXPECT_FALSE(std::filesystem::exists(scratch_.PathOf("sluice-openings.txt")));
}

TEST_F(Ipv6BinaryLabTest, BadIpv6SettingsEndFailedAndSayWhy) {
    Settings("IPv6=yes\r\n");
    lab::CommandResult invalid = Run("/open_hide 8000 TCP");
    EXPECT_EQ(2, invalid.status) << invalid.output;
    EXPECT_NE(std::string::npos, invalid.output.find(u8"設定/IPv6の値が無効です"))
        << invalid.output;
    EXPECT_NE(std::string::npos, invalid.output.find("yes")) << invalid.output;

    // An address this computer does not have: nothing is asked of the router.
    Settings("IPv6=on\r\nIPv6Address=2001:db8:77::99\r\n");
    lab::CommandResult foreign = Run("/open_hide 8000 TCP");
    EXPECT_EQ(2, foreign.status) << foreign.output;
    EXPECT_NE(std::string::npos, foreign.output.find("2001:db8:77::99")) << foreign.output;
    EXPECT_FALSE(HasAnyPinhole()) << PinholeChain();
}

TEST_F(Ipv6BinaryLabTest, TheAddressNamedInTheSettingsIsOpenedAndAsksItself) {
    // The router opens an address only for a request from that address: the
    // ULA named in the settings is asked for from the ULA, not the global one.
    Settings("IPv6=on\r\nIPv6Address=fd00:77::2\r\n");
    lab::CommandResult open = Run("/open_hide 8000 TCP");
    EXPECT_EQ(1, open.status) << open.output << lab::RouterLog();
    EXPECT_NE(std::string::npos, open.output.find("[fd00:77::2]:8000(TCP)")) << open.output;
    EXPECT_NE(std::string::npos, PinholeChain().find("0xfd000077000000000000000000000002"))
        << PinholeChain();
    EXPECT_NE(std::string::npos, lab::RouterLog().find("REQUEST from [fd00:77::2]"))
        << lab::RouterLog();
}

// miniupnpd without UPnP (lab variant pcp) answers PCP over IPv6 too: the
// MAP of the global address becomes a pinhole rule in its chain.
TEST_F(Ipv6BinaryLabTest, PcpMapsTheGlobalAddressUntilASecondRunClosesIt) {
    std::string error;
    ASSERT_TRUE(lab::Restart("pcp", &error)) << error;
    Settings("Protocol=pcp\r\nIPv6=on\r\n");
    Ipv6Server server(8000);
    ASSERT_TRUE(server.Listening());
    EXPECT_FALSE(InternetReaches(8000));

    lab::CommandResult open = Run("/open_hide 8000 TCP");
    EXPECT_EQ(1, open.status) << open.output << lab::RouterLog();
    EXPECT_NE(std::string::npos, open.output.find("IPv6: PCP MAP")) << open.output;
    EXPECT_TRUE(HasPinhole(8000)) << PinholeChain() << lab::RouterLog();
    EXPECT_NE(std::string::npos, PinholeChain().find(kClientInRule)) << PinholeChain();
    EXPECT_TRUE(InternetReaches(8000));
    std::string kept = scratch_.Read("sluice-openings.txt");
    EXPECT_NE(std::string::npos, kept.find("PCP\tIPv6\tTCP\t8000\t2001:db8:77::2\t8000\t")) << kept;
    EXPECT_NE(std::string::npos, kept.find("\t2001:db8:77::1\t-\n")) << kept;
    lab::CommandResult list = lab::RunInClient("env -u DISPLAY -u WAYLAND_DISPLAY " + program_ +
                                               " /list_hide </dev/null 2>/dev/null");
    EXPECT_EQ(1, list.status) << list.output;
    EXPECT_NE(std::string::npos, list.output.find("8000\tTCP\t2001:db8:77::2\t8000\t"))
        << list.output;

    lab::CommandResult closed = Run("/close_hide 8000 TCP");
    EXPECT_EQ(1, closed.status) << closed.output << lab::RouterLog();
    EXPECT_FALSE(HasAnyPinhole()) << PinholeChain();
    EXPECT_FALSE(InternetReaches(8000));
    EXPECT_EQ(std::string::npos, scratch_.Read("sluice-openings.txt").find("IPv6")) << kept;
}

}  // namespace
