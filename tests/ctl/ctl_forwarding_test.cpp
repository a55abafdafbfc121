// sluicectl's open, close and keep through the forwarding core, run
// in-process against a fake NAT-PMP gateway on loopback: with 設定/Protocol
// "pcp" the ports go to the gateway, the one-shot mappings are kept for a
// later run's close, and the router is never called missing.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/ctl/ctl_main.h"
#include "app/ctl/ctl_session.h"
#include "app/settings_keys.h"
#include "foundation/environment.h"
#include "portmap/gateway_mapping.h"
#include "portmap/opening_store.h"
#include "tests/ctl/ctl_run.h"
#include "tests/support/fake_pcp_gateway.h"
#include "tests/support/other_process.h"
#include "upnp/igd_session.h"

namespace {

CtlRun Sluicectl(const std::vector<std::string>& args) {
    return RunCtl(args);
}

class CtlForwardingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetIgdSessionForTests();
        pcp::SetGatewayForTests("127.0.0.1", gateway_.port());
        LoadSluiceFiles();
        settings_ = SharedEnvironment().GetEnum(kSettingsFileEntry);
        std::remove(portmap::KeptOpeningsPath().c_str());
        // The settings file is CP932, as the program writes it.
        std::ofstream(settings_, std::ios::binary) << "[設定]\r\nProtocol=pcp\r\n";
    }
    void TearDown() override {
        std::remove(settings_.c_str());
        std::remove(portmap::KeptOpeningsPath().c_str());
        pcp::SetGatewayForTests("", 0);
        ResetIgdSessionForTests();
    }

    FakePcpGateway gateway_;
    std::string settings_;
};

TEST_F(CtlForwardingTest, OpenAndALaterCloseGoThroughTheGateway) {
    CtlRun opened = Sluicectl({"open", "8000/tcp", "--to", "127.0.0.1"});
    ASSERT_EQ(opened.code, 0) << opened.err;
    EXPECT_EQ(opened.out.rfind("opened 8000/tcp", 0), 0u) << opened.out;
    EXPECT_EQ(gateway_.Mappings(), (std::map<std::string, int>{{"T8000", 8000}}));
    EXPECT_EQ(pcp::KeptMappingCount(), 1);

    CtlRun closed = Sluicectl({"close", "8000/tcp"});
    ASSERT_EQ(closed.code, 0) << closed.err;
    EXPECT_TRUE(gateway_.Mappings().empty());
    EXPECT_EQ(pcp::KeptMappingCount(), 0);
}

TEST_F(CtlForwardingTest, CloseAllDeletesTheKeptGatewayMappings) {
    ASSERT_EQ(Sluicectl({"open", "8000,9000/udp", "--to", "127.0.0.1"}).code, 0);
    ASSERT_EQ(gateway_.Mappings().size(), 2u);
    CtlRun closed = Sluicectl({"close", "--all"});
    ASSERT_EQ(closed.code, 0) << closed.err;
    EXPECT_TRUE(gateway_.Mappings().empty());
}

// The gateway lists nothing: list shows what this computer made there and
// kept, with a note that says so, never calls the router missing, and leaves
// out a kept mapping whose lifetime ran out.
TEST_F(CtlForwardingTest, ListShowsTheKeptGatewayMappings) {
    ASSERT_EQ(Sluicectl({"open", "8000/tcp", "--to", "127.0.0.1"}).code, 0);
    portmap::KeptOpening lapsed;
    lapsed.protocol = IpProtocol::kUdp;
    lapsed.externalPort = 9000;
    lapsed.lanAddress = "127.0.0.1";
    lapsed.lanPort = 9000;
    lapsed.lease = 3600;
    lapsed.made = 1000;
    std::string error;
    ASSERT_TRUE(portmap::UpdateKeptOpenings(
        portmap::KeptOpeningsPath(),
        [&](portmap::KeptOpenings& openings) { openings.records.push_back(lapsed); }, &error))
        << error;

    CtlRun listed = Sluicectl({"list"});
    ASSERT_EQ(listed.code, 0) << listed.err;
    EXPECT_EQ(listed.out.rfind("8000/tcp  :8000 -> 127.0.0.1:8000  lease ", 0), 0u) << listed.out;
    EXPECT_NE(listed.out.find(" s  NAT-PMP\n"), std::string::npos) << listed.out;
    EXPECT_EQ(listed.out.find("9000"), std::string::npos) << listed.out;
    EXPECT_NE(listed.err.find("sluicectl: "), std::string::npos) << listed.err;

    CtlRun json = Sluicectl({"list", "--json"});
    ASSERT_EQ(json.code, 0) << json.err;
    nlohmann::json mappings = nlohmann::json::parse(json.out, nullptr, false);
    ASSERT_TRUE(mappings.is_array()) << json.out;
    ASSERT_EQ(mappings.size(), 1u) << json.out;
    EXPECT_EQ(mappings[0]["external_port"], 8000);
    EXPECT_EQ(mappings[0]["internal_client"], "127.0.0.1");
    EXPECT_GT(mappings[0]["lease_seconds"].get<int>(), 0);

    ASSERT_EQ(Sluicectl({"close", "8000/tcp"}).code, 0);
    CtlRun none = Sluicectl({"list"});
    EXPECT_EQ(none.code, 0) << none.err;
    EXPECT_EQ(none.out, "");
}

TEST_F(CtlForwardingTest, ARefusalFailsTheOpenWithTheGatewaysReason) {
    PcpGatewayScript script;
    script.result = 2;  // NAT-PMP: not authorized
    gateway_.SetScript(script);
    CtlRun opened = Sluicectl({"open", "8000/tcp", "--to", "127.0.0.1"});
    EXPECT_EQ(opened.code, 1);
    EXPECT_NE(opened.err.find("NAT-PMP"), std::string::npos) << opened.err;
    EXPECT_EQ(pcp::KeptMappingCount(), 0);
}

// Each family option, and 設定/IPv6, choose what open and close ask of the
// gateways: IPv6 goes through PCP at the IPv6 gateway, as the IPv4 half went.
TEST_F(CtlForwardingTest, FamiliesChooseWhatIsOpenedAndClosed) {
    FakePcpGateway gateway6(true);
    PcpGatewayScript script;
    script.speaksPcp = true;
    gateway6.SetScript(script);
    pcp::SetGatewayForTests("127.0.0.1", gateway_.port(), "::1", gateway6.port());
    struct Case {
        const char* setting;  // 設定/IPv6
        std::vector<std::string> options;
        bool ipv4, ipv6;
    };
    const Case cases[] = {
        {"", {}, true, false},
        {"on", {}, true, true},
        {"on", {"--ipv4-only"}, true, false},
        {"", {"--ipv6-only"}, false, true},
        {"off", {"--ipv6-only"}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setting) + (c.options.empty() ? "" : " " + c.options[0]));
        std::ofstream(settings_, std::ios::binary)
            << "[設定]\r\nProtocol=pcp\r\nIPv6Address=::1\r\nIPv6=" << c.setting << "\r\n";
        std::vector<std::string> open = {"open", "8000/tcp", "--to", "127.0.0.1"};
        open.insert(open.end(), c.options.begin(), c.options.end());
        CtlRun opened = Sluicectl(open);
        ASSERT_EQ(opened.code, 0) << opened.err;
        EXPECT_EQ(gateway_.Mappings().count("T8000"), c.ipv4 ? 1u : 0u);
        EXPECT_EQ(gateway6.Mappings().count("T8000"), c.ipv6 ? 1u : 0u) << opened.err;
        std::vector<std::string> close = {"close", "8000/tcp"};
        close.insert(close.end(), c.options.begin(), c.options.end());
        CtlRun closed = Sluicectl(close);
        ASSERT_EQ(closed.code, 0) << closed.err;
        EXPECT_TRUE(gateway_.Mappings().empty());
        EXPECT_TRUE(gateway6.Mappings().empty());
    }
    EXPECT_EQ(Sluicectl({"open", "8000/tcp", "--ipv4-only", "--ipv6-only"}).code, 2);
}

// Without an IPv6 gateway, IPv6 asked by the setting is not offered, said
// and no failure; asked alone, it fails the open.
TEST_F(CtlForwardingTest, Ipv6NotOfferedFailsOnlyWhenAskedAlone) {
    std::ofstream(settings_, std::ios::binary)
        << "[設定]\r\nProtocol=pcp\r\nIPv6Address=::1\r\nIPv6=on\r\n";
    CtlRun both = Sluicectl({"open", "8000/tcp", "--to", "127.0.0.1"});
    EXPECT_EQ(both.code, 0) << both.err;
    EXPECT_NE(both.err.find("IPv6: "), std::string::npos) << both.err;
    CtlRun alone = Sluicectl({"open", "9000/tcp", "--ipv6-only"});
    EXPECT_EQ(alone.code, 1) << alone.err;
}

// A keep that another keeping run forestalls ends at once; should it keep
// the port all the same, a stop is asked after a bound, so the test fails
// instead of hanging.
CtlRun KeepBounded(const std::vector<std::string>& args) {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread guard([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (!ended.wait_for(lock, std::chrono::seconds(20), [&] { return done; }))
            std::raise(SIGTERM);
    });
    CtlRun run = Sluicectl(args);
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    ended.notify_one();
    guard.join();
    return run;
}

TEST_F(CtlForwardingTest, ASecondKeeperOfAPortIsRefusedAndTouchesNothing) {
    OtherProcess first;
    portmap::KeptOpening claim;
    claim.way = portmap::OpeningWay::kKeeper;
    claim.externalPort = 8000;
    claim.lanAddress = "127.0.0.1";
    claim.lanPort = 8000;
    claim.gateway = "127.0.0.1";
    claim.holder = first.AsHolder();
    std::string error;
    ASSERT_TRUE(portmap::UpdateKeptOpenings(
        portmap::KeptOpeningsPath(),
        [&](portmap::KeptOpenings& openings) { openings.records.push_back(claim); }, &error))
        << error;

    CtlRun kept = KeepBounded({"keep", "8000/tcp", "--to", "127.0.0.1"});
    EXPECT_EQ(kept.code, 2) << kept.err;
    EXPECT_NE(kept.err.find(std::to_string(claim.holder.pid)), std::string::npos) << kept.err;
    EXPECT_TRUE(gateway_.Mappings().empty()) << "nothing was mapped";
    portmap::KeptOpenings openings;
    ASSERT_TRUE(portmap::LoadKeptOpenings(portmap::KeptOpeningsPath(), &openings, &error));
    ASSERT_EQ(openings.records.size(), 1u);
    EXPECT_EQ(openings.records[0].holder, claim.holder) << "the first keeper's claim stays";
}

}  // namespace
