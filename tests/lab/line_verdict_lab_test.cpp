// The verdict on the line with the built program's "/porttest" and the real
// sluice-testserver: router 1 behind a carrier's NAT, router 1 rewriting the
// LAN's source ports into one block of a MAP-E port set (with and without
// IPv6 on the client), and a router that
// reports a private WAN address (a fake IGD found by a real SSDP search in
// the client namespace, since miniupnpd hides such an address).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/foundation/scratch_folder.h"
#include "tests/lab/testserver_process.h"
#include "tests/support/fake_igd.h"
#include "tests/support/fake_ssdp_network.h"
#include "tests/support/lab_router.h"
#include "tests/support/routed_lab.h"

namespace {

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The last line of text, without its line end.
std::string LastLine(const std::string& text) {
    std::string trimmed = text.substr(0, text.find_last_not_of("\n") + 1);
    return trimmed.substr(trimmed.rfind('\n') + 1);
}

std::string ListText() {
    std::string url =
        std::string("http://") + lab::kTestServerAddress + "/cgi-bin/port_scan.php?port=$$PORT$$";
    return "# lab list\r\nTCP<>" + url + "<>[lab]<br><>\r\nUDP<>" + url +
           "&prot=1<>[lab]<br><>\r\nMES<>lab end";
}

// Answers every SSDP search on the client's LAN with one location, as a
// router on the LAN would.
class SsdpResponder {
  public:
    explicit SsdpResponder(const std::string& location) : location_(location) {
        socket_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        int on = 1;
        setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(1900);
        ip_mreq group{};
        inet_pton(AF_INET, "239.255.255.250", &group.imr_multiaddr);
        inet_pton(AF_INET, lab::kClientAddress, &group.imr_interface);
        ready_ = bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                 setsockopt(socket_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group) == 0;
        thread_ = std::thread([this] { Serve(); });
    }
    ~SsdpResponder() {
        stop_ = true;
        thread_.join();
        close(socket_);
    }
    bool ready() const { return ready_; }

  private:
    void Serve() {
        char buffer[2048];
        while (!stop_) {
            pollfd wait{socket_, POLLIN, 0};
            if (poll(&wait, 1, 100) != 1) continue;
            sockaddr_in from{};
            socklen_t length = sizeof from;
            ssize_t n = recvfrom(socket_, buffer, sizeof buffer - 1, 0,
                                 reinterpret_cast<sockaddr*>(&from), &length);
            if (n <= 0) continue;
            std::string search(buffer, static_cast<size_t>(n));
            size_t st = search.find("\r\nST: ");
            if (search.compare(0, 8, "M-SEARCH") != 0 || st == std::string::npos) continue;
            std::string type = search.substr(st + 6, search.find("\r\n", st + 6) - st - 6);
            std::string answer =
                SsdpAnswer(type, location_, "3b5e7a10-1d2c-4e5f-8a9b-5c1ce0000900");
            sendto(socket_, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from),
                   length);
        }
    }

    std::string location_;
    int socket_ = -1;
    bool ready_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class LineVerdictLabTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { serverPid_ = lab::StartTestServer(); }
    static void TearDownTestSuite() { lab::StopTestServer(serverPid_); }

    void SetUp() override {
        ASSERT_GT(serverPid_, 0) << "sluice-testserver did not start";
        ASSERT_NE("", lab::CopyProgram(SLUICE_BINARY, scratch_.Path(), "sluice"));
        scratch_.Write("CgiServer.dat", ListText());
        scratch_.Write("sluice.ini", "[設定]\r\nIP取得=0\r\nIPADDR=10.77.0.2\r\n");
    }

    // Rebuilds the lab with option ("cgn", "mape" or "" for the plain one);
    // the test server in the internet namespace goes with it.
    void Rebuild(const std::string& option) {
        lab::StopTestServer(serverPid_);
        std::string error;
        ASSERT_TRUE(lab::Up("v1 " + option, &error)) << error;
        ASSERT_TRUE(lab::EnterClientNamespace(&error)) << error;
        serverPid_ = lab::StartTestServer();
        ASSERT_GT(serverPid_, 0) << "sluice-testserver did not start";
    }

    lab::CommandResult PortTest(const std::string& port) {
        return lab::RunInClient("env -u DISPLAY -u WAYLAND_DISPLAY " + scratch_.PathOf("sluice") +
                                " /porttest " + port + " TCP </dev/null");
    }

    static int serverPid_;
    ScratchFolder scratch_;
};

int LineVerdictLabTest::serverPid_ = 0;

TEST_F(LineVerdictLabTest, PlainLineWithAFirewallSaysFiltered) {
    lab::CommandResult rule = lab::RunInClient(
        "nft add table inet sluicefw && "
        "nft add chain inet sluicefw input '{ type filter hook input priority 0; }' && "
        "nft add rule inet sluicefw input iifname lan0 tcp dport 28800 drop");
    ASSERT_EQ(0, rule.status) << rule.output;
    lab::CommandResult run = PortTest("28800");
    lab::RunInClient("nft delete table inet sluicefw");
    EXPECT_EQ(2, run.status) << run.output;
    EXPECT_EQ("verdict: filtered", LastLine(run.output)) << run.output;
    EXPECT_TRUE(Has(run.output, u8"【回線判定】filtered\n")) << run.output;
}

TEST_F(LineVerdictLabTest, CarrierNatBeforeTheRouter) {
    Rebuild("cgn");
    lab::CommandResult run = PortTest("28800");
    Rebuild("");
    EXPECT_EQ(2, run.status) << run.output;
    EXPECT_EQ("verdict: carrier-nat", LastLine(run.output)) << run.output;
    EXPECT_TRUE(Has(run.output, u8"キャリアグレードNAT")) << run.output;
}

// Ports rewritten into one block look the same from a NAT that hands them
// out in sequence: MAP-E is named only once the client has a global IPv6
// address, and then as an inference.
TEST_F(LineVerdictLabTest, OneBlockOfAPortSetIsMapEOnlyWithIpv6) {
    Rebuild("mape");
    lab::CommandResult plain = PortTest("28800");
    std::string error;
    bool ipv6 = lab::EnableIpv6(&error);
    lab::CommandResult run = PortTest("28800");
    // A port of the set is reached through the same router.
    lab::CommandResult inside = PortTest("9050");
    Rebuild("");
    ASSERT_TRUE(ipv6) << error;
    EXPECT_EQ(2, plain.status) << plain.output;
    EXPECT_EQ("verdict: port-rewriting-nat", LastLine(plain.output)) << plain.output;
    EXPECT_FALSE(Has(plain.output, "MAP-E")) << plain.output;
    EXPECT_EQ(1, inside.status) << inside.output;
    EXPECT_EQ("verdict: open", LastLine(inside.output)) << inside.output;
    EXPECT_EQ(2, run.status) << run.output;
    std::string last = LastLine(run.output);
    EXPECT_EQ(0u, last.find("verdict: map-e ")) << run.output;
    EXPECT_TRUE(Has(last, "4944-4959")) << run.output;
    EXPECT_TRUE(Has(run.output, u8"グローバルIPv6アドレスがあること")) << run.output;
}

TEST_F(LineVerdictLabTest, RouterWithAPrivateWanAddressIsDoubleNat) {
    FakeIgd igd;
    igd.AnswerActions(IgdScenario::kNormal, "GetExternalIPAddress",
                      {{"NewExternalIPAddress", "192.168.1.2"}});
    SsdpResponder responder(igd.Location());
    ASSERT_TRUE(responder.ready());
    // Router 1 still forwards and translates, but its own IGD is silent.
    lab::CommandResult stopped = lab::RunInRouter("kill $(cat /tmp/sluice-lab/r.daemon)");
    ASSERT_EQ(0, stopped.status) << stopped.output;
    lab::CommandResult run = PortTest("28800");
    std::string error;
    EXPECT_TRUE(lab::Restart("v1", &error)) << error;
    EXPECT_EQ(2, run.status) << run.output;
    EXPECT_EQ("verdict: double-nat", LastLine(run.output)) << run.output;
    EXPECT_TRUE(Has(run.output, "192.168.1.2")) << run.output;
}

}  // namespace
