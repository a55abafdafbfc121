// The port-open test's IPv6 half on loopback: sluice-testserver's service on
// 127.0.0.1 and on [::1] at the same port; ::1 stands for the global
// address. A record naming [::1] serves the IPv6 half only (the IPv4 test
// cannot reach an IPv6 address and fails with the server error), one naming
// 127.0.0.1 the IPv4 half only.
#include "porttest/ipv6_port_check.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/environment.h"
#include "foundation/settings.h"
#include "platform/socket.h"
#include "porttest/ipv6_page.h"
#include "porttest/port_open_check.h"
#include "porttest/probe_server_list.h"
#include "tests/foundation/scratch_folder.h"
#include "tests/porttest/port_test_support.h"
#include "tests/support/fake_igd.h"
#include "tests/support/held_port.h"
#include "testserver/probe_service.h"
#include "upnp/igd_session.h"
#include "upnp/port_mapping.h"
#include "upnp/soap_request.h"

namespace {

using namespace porttest_support;

// A plan that asks the IPv6 half to listen at address and have the server probe it there.
Ipv6TestPlan TestAt(const std::string& address) {
    Ipv6TestPlan plan;
    plan.kind = Ipv6TestPlan::kTest;
    plan.address = address;
    return plan;
}

class Ipv6PortCheckTest : public ::testing::Test {
  protected:
    // Builds the core in a scratch folder and points the IGD session at the fake router. It starts
    // both loopback servers with private probing allowed, since every probe target here is a
    // loopback address. The record list defaults to [::1], so the IPv6 half is the one served.
    // port_ is the held port's number, which the port-open test is asked to check.
    void SetUp() override {
        PrepareCore(scratch_.PathOf("sluice"));
        glb_IgdState = 1;
        glb_ControlURL = igd_.ControlUrl();
        glb_ServiceType = igd_.ServiceType();
        ASSERT_TRUE(StartServers(true));
        UseList("[::1]", "あなたの");
        port_ = std::to_string(heldPort_.port());
    }
    void TearDown() override {
        // The servers stop before ResetCore, so no probe runs while the core state is being torn
        // down.
        for (auto& server : servers_) server->Stop();
        ResetCore();
    }

    // One server on 127.0.0.1 and one on [::1], at the same port.
    bool StartServers(bool allowPrivate) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            // Drops the previous attempt's servers, freeing any port they held.
            servers_.clear();
            int port = 0;
            bool started = true;
            for (const char* address : {"127.0.0.1", "::1"}) {
                TestServerOptions options;
                options.address = address;
                options.port = port;
                options.perMinute = 1000;
                options.allowPrivate = allowPrivate;
                options.log = [](const std::string&) {};
                servers_.push_back(std::make_unique<TestServer>(options));
                std::string error;
                started = started && servers_.back()->Start(&error);
                port = servers_.back()->Port();
            }
            if (started) return true;
        }
        return false;
    }
    // Installs TCP and UDP records for the port_scan URL at servers_[0]'s port, with $$PORT$$ left
    // for the test to fill in. The UDP record adds &prot=1. Because both servers share the port,
    // host alone picks the address family. The MES record's text "bye" closes the log, and the
    // passing test matches on it.
    void UseList(const std::string& host, const std::string& expected) {
        std::string url = "http://" + host + ":" + std::to_string(servers_[0]->Port()) +
                          "/cgi-bin/port_scan.php?port=$$PORT$$";
        SetTestServerRecordsForTests({"TCP<>" + url + "<>[loopback]<br><>" + expected,
                                      "UDP<>" + url + "&prot=1<>[loopback]<br><>" + expected,
                                      "MES<>bye"});
    }
    PortTestOutcome Run(const std::string& protocol, const Ipv6TestPlan& plan) {
        // A fresh recorder for each run, so log checks see only this run.
        output_ = RecordingOutput();
        return PortOpenTest(protocol, port_, kLan, output_, plan);
    }

    ScratchFolder scratch_;
    FakeIgd igd_;
    std::vector<std::unique_ptr<TestServer>> servers_;
    RecordingOutput output_;
    // Held until the port-open test takes it over by listening there.
    HeldPort heldPort_{HeldPort::Where::kEveryAddress};
    // Text form of the held port's number, passed as the port under test.
    std::string port_;
};

// With the list naming [::1], the IPv4 half cannot reach the server and fails, while the IPv6 half
// passes. The overall outcome is therefore kFailed.
TEST_F(Ipv6PortCheckTest, Ipv6PassesOnItsOwnAndTheLogTellsTheFamiliesApart) {
    for (const char* protocol : {"TCP", "UDP"}) {
        SCOPED_TRACE(protocol);
        EXPECT_EQ(PortTestOutcome::kFailed, Run(protocol, TestAt("::1"))) << output_.log;
        EXPECT_EQ(Ipv6TestOutcome::kPassed, glb_Ipv6TestOutcome);
        EXPECT_STREQ("passed", Ipv6TestWord(glb_Ipv6TestOutcome));
        const std::string& log = output_.log;
        size_t ipv4 = log.find("【IPv4】\r\n");
        // Over IPv4 the server at [::1] is not reached.
        size_t failed4 = log.find("→テストサーバー(::1)に接続できませんでした\r\n");
        size_t ipv6 = log.find("【IPv6】\r\n⑦ ポート " + port_ + " を(" + protocol +
                               ")IPv6アドレス ::1 でlistenします\r\n→listen OK\r\n"
                               "⑧IPv6で外部接続を試みます\r\n");
        size_t passed6 =
            log.find("→IPv6 外部接続 OK\r\n○IPv6のテストに成功しました\r\n\r\n\r\nbye");
        // npos is the largest size_t, so this chain, together with passed6 != npos, also proves
        // every earlier find succeeded and that the four sections appear in order.
        EXPECT_TRUE(ipv4 < failed4 && failed4 < ipv6 && ipv6 < passed6 &&
                    passed6 != std::string::npos)
            << log;
        // The IPv4 failure is stored as -1 and the IPv6 pass as 1, along with the tested address
        // ::1.
        EXPECT_EQ(-1, glb_Settings.GetInt(kSetupTestKey));
        EXPECT_EQ(1, glb_Settings.GetInt(kSetupTestIpv6Key));
        EXPECT_STREQ("::1", glb_Settings.Get(kSetupTestIpv6AddressKey));
    }
}

// Off, the test and its log are those of IPv4 alone.
TEST_F(Ipv6PortCheckTest, NotAskedLeavesTheLogIpv4Only) {
    UseList("127.0.0.1", "あなたの");
    // A default-constructed plan is "not asked": the log carries no family headings and the
    // outcome word is empty.
    EXPECT_EQ(PortTestOutcome::kPassed, Run("TCP", Ipv6TestPlan()));
    EXPECT_FALSE(Has(output_.log, "IPv4")) << output_.log;
    EXPECT_FALSE(Has(output_.log, "IPv6")) << output_.log;
    EXPECT_EQ(Ipv6TestOutcome::kNotAsked, glb_Ipv6TestOutcome);
    EXPECT_STREQ("", Ipv6TestWord(glb_Ipv6TestOutcome));
}

// Whatever keeps the IPv6 half from asking the server leaves no IPv6
// verdict stored, and only a missing global address lets the test pass.
TEST_F(Ipv6PortCheckTest, AnIpv6TestThatCannotBeMadeIsSaidAndStoresNothing) {
    // Plans that never reach the server. The third field is the reason text, which the log
    // repeats.
    Ipv6TestPlan notOffered{Ipv6TestPlan::kNotOffered, "", "no global address here"};
    Ipv6TestPlan invalid{Ipv6TestPlan::kCannotTest, "", "the setting is bad"};
    struct Case {
        const char* name;
        Ipv6TestPlan plan;
        std::string listHost;
        PortTestOutcome outcome;
        Ipv6TestOutcome ipv6;
        std::string line;
    } cases[] = {
        {"no global address", notOffered, "127.0.0.1", PortTestOutcome::kPassed,
         Ipv6TestOutcome::kNotOffered,
         "【IPv6】\r\n→no global address here(IPv6のテストは行いません)\r\n"},
        {"bad setting", invalid, "127.0.0.1", PortTestOutcome::kFailed, Ipv6TestOutcome::kNotTested,
         "→the setting is bad(IPv6のテストは行いません)\r\n"},
        {"server named by an IPv4 address", TestAt("::1"), "127.0.0.1", PortTestOutcome::kFailed,
         Ipv6TestOutcome::kNotTested,
         "→テストサーバー(127.0.0.1)のIPv6アドレスが見つからないため、IPv6ではテストできません\r\n"
         "×IPv6のテストに失敗しました\r\n"},
        {"address not this computer's", TestAt("2001:db8::99"), "127.0.0.1",
         PortTestOutcome::kFailed, Ipv6TestOutcome::kNotTested,
         "IPv6アドレス 2001:db8::99 でlistenします\r\n→bind err"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseList(c.listHost, "あなたの");
        // Seeds a stored IPv6 verdict and address before each run, so the empty values checked
        // afterwards show that the run cleared them.
        glb_Settings.SetInt(kSetupTestIpv6Key, 1);
        glb_Settings.Set(kSetupTestIpv6AddressKey, "::1");
        EXPECT_EQ(c.outcome, Run("TCP", c.plan)) << output_.log;
        EXPECT_EQ(c.ipv6, glb_Ipv6TestOutcome);
        EXPECT_TRUE(Has(output_.log, c.line)) << output_.log;
        EXPECT_TRUE(Has(output_.log, "○テストに成功しました")) << output_.log;  // IPv4
        EXPECT_FALSE(Has(output_.log, "外部接続に失敗")) << output_.log;        // never "closed"
        EXPECT_EQ(1, glb_Settings.GetInt(kSetupTestKey));
        EXPECT_STREQ("", glb_Settings.Get(kSetupTestIpv6Key));
        EXPECT_STREQ("", glb_Settings.Get(kSetupTestIpv6AddressKey));
    }
}

// A server that will not probe the address over IPv6 fails the IPv6 half
// with its own reason.
TEST_F(Ipv6PortCheckTest, ServerRefusingTheIpv6AddressFailsThatFamilyOnly) {
    // Swaps the [::1] server for one on the same port with allowPrivate left unset. It refuses to
    // probe the loopback address, and the IPv6 half reports that refusal as its own reason.
    servers_[1]->Stop();
    TestServerOptions options;
    options.address = "::1";
    options.port = servers_[0]->Port();
    options.perMinute = 1000;
    options.log = [](const std::string&) {};
    servers_[1] = std::make_unique<TestServer>(options);
    std::string error;
    ASSERT_TRUE(servers_[1]->Start(&error)) << error;
    EXPECT_EQ(PortTestOutcome::kFailed, Run("TCP", TestAt("::1")));
    EXPECT_EQ(Ipv6TestOutcome::kFailed, glb_Ipv6TestOutcome);
    EXPECT_TRUE(Has(output_.log,
                    "⑧IPv6で外部接続を試みます\r\n→テストサーバーがあなたのアドレスへの"
                    "接続を拒否しました"))
        << output_.log;
    EXPECT_TRUE(Has(output_.log, "×IPv6のテストに失敗しました")) << output_.log;
    EXPECT_FALSE(Has(output_.log, "外部接続に失敗")) << output_.log;
    // Only the IPv6 verdict is checked here: it is stored as -1.
    EXPECT_EQ(-1, glb_Settings.GetInt(kSetupTestIpv6Key));
    EXPECT_STREQ("failed", Ipv6TestWord(glb_Ipv6TestOutcome));
}

// An IPv4 test that ends before its outside check tests nothing over IPv6.
TEST_F(Ipv6PortCheckTest, IPv4EndingEarlySkipsIpv6) {
    int bound = 0;
    // Takes the test port on every IPv4 address first, so the IPv4 half cannot listen and ends
    // kNotRun.
    platform::Socket other = platform::TcpListen("0.0.0.0", std::stoi(port_), &bound);
    ASSERT_NE(platform::kNoSocket, other);
    EXPECT_EQ(PortTestOutcome::kNotRun, Run("TCP", TestAt("::1")));
    // Closed only after Run, so the port stays taken for the whole test.
    platform::CloseSocket(other);
    EXPECT_EQ(Ipv6TestOutcome::kNotTested, glb_Ipv6TestOutcome);
    // The IPv6 section explains the skip, and no IPv6 listen step appears in the log.
    EXPECT_TRUE(Has(output_.log, "【IPv6】\r\n→IPv4のテストが途中で終わったため")) << output_.log;
    EXPECT_FALSE(Has(output_.log, "⑦")) << output_.log;
}

// UrlHost strips the brackets from an IPv6 literal and cuts off the port, path and query. An
// unclosed bracket gives "". IsDottedIpv4 rejects three parts, five parts and a part of four
// digits.
TEST(Ipv6PageTest, HostsOfUrls) {
    struct Case {
        const char* url;
        const char* host;
        bool dotted;
    } cases[] = {
        {"http://[2001:db8::1]:8080/cgi-bin/x", "2001:db8::1", false},
        {"http://[::1]/", "::1", false},
        {"http://test.example:8080/x", "test.example", false},
        {"http://192.0.2.1:8080/x", "192.0.2.1", true},
        {"http://192.0.2.1?port=1", "192.0.2.1", true},
        {"http://[2001:db8::1", "", false},
        {"http://1.2.3/", "1.2.3", false},
        {"http://1.2.3.4.5/", "1.2.3.4.5", false},
        {"http://1234.2.3.4/", "1234.2.3.4", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(c.host, UrlHost(c.url));
        EXPECT_EQ(c.dotted, IsDottedIpv4(UrlHost(c.url)));
    }
}

}  // namespace
