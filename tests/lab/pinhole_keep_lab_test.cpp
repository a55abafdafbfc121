// The keeping engine's pinhole mapper against miniupnpd's IPv6 firewall in
// the lab: a renewed pinhole outlives its first lease while one left alone
// lapses; the engine renews and deletes at its stop; a UniqueID the router
// gives away after a restart is never touched;
// the kept file follows.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "keep/keeping_engine.h"
#include "portmap/opening_holders.h"
#include "portmap/opening_store.h"
#include "portmap/pinhole_mapper.h"
#include "tests/foundation/scratch_folder.h"
#include "tests/support/lab_router.h"
#include "tests/support/poll_until.h"
#include "upnp/pinhole.h"

namespace {

std::string PinholeChain() {
    return lab::RunInRouter("nft list chain inet filter miniupnpd").output;
}

bool HasPinhole(int port) {
    return PinholeChain().find("th dport " + std::to_string(port) + " @nh,192,128") !=
           std::string::npos;
}

// Waits up to ms for the router to drop the pinhole.
::testing::AssertionResult PinholeGoes(int port, int ms) {
    return PollUntil("the pinhole for " + std::to_string(port) + " to go", ms,
                     [port] { return !HasPinhole(port); });
}

portmap::MappingRequest Request(int port, int lease) {
    portmap::MappingRequest request;
    request.protocol = "TCP";
    request.externalPort = port;
    request.lanPort = port;
    request.lanAddress = lab::kClientIpv6Address;
    request.leaseSeconds = lease;
    return request;
}

// The rules the router's firewall holds for the port.
int PinholeCount(int port) {
    std::string chain = PinholeChain();
    std::string rule = "th dport " + std::to_string(port) + " @nh,192,128";
    int count = 0;
    for (size_t at = chain.find(rule); at != std::string::npos; at = chain.find(rule, at + 1))
        ++count;
    return count;
}

class PinholeKeepLabTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(lab::Restart("v2", &error)) << error;
        ASSERT_TRUE(lab::EnableIpv6(&error)) << error;
        ResetPinholeForTests();
    }
    void TearDown() override { ResetPinholeForTests(); }

    // The UniqueID the store keeps for the port; "" when none.
    std::string KeptIdOf(int port) const {
        portmap::KeptOpenings kept;
        std::string error;
        EXPECT_TRUE(portmap::LoadKeptOpenings(keptFile_, &kept, &error)) << error;
        for (const portmap::KeptOpening& opening : kept.records) {
            if (opening.externalPort == port) return opening.uniqueId;
        }
        return "";
    }

    ScratchFolder scratch_;
    std::string keptFile_ = scratch_.PathOf(portmap::kKeptOpeningsFile);
};

TEST_F(PinholeKeepLabTest, ARenewedPinholeOutlivesItsLeaseAndAnotherLapses) {
    portmap::PinholeMapper mapper(keptFile_);
    ASSERT_EQ(portmap::MapStatus::kOk, mapper.Add(1, Request(8000, 30)).status)
        << glb_PinholeMessage << lab::RouterLog();
    ASSERT_EQ(portmap::MapStatus::kOk, mapper.Add(2, Request(8001, 30)).status)
        << glb_PinholeMessage;
    std::chrono::steady_clock::time_point added = std::chrono::steady_clock::now();
    EXPECT_TRUE(HasPinhole(8000) && HasPinhole(8001)) << PinholeChain();

    // The renewal lands mid-lease, late enough that the renewed lease ends
    // well after the first one: both pinholes must still be there.
    std::this_thread::sleep_until(added + std::chrono::seconds(18));  // span: past half the lease
    ASSERT_TRUE(HasPinhole(8000) && HasPinhole(8001)) << "past the lease already\n"
                                                      << PinholeChain();
    std::string first = KeptIdOf(8000);
    portmap::MapResult renewed = mapper.Add(1, Request(8000, 30));
    EXPECT_EQ(portmap::MapStatus::kOk, renewed.status) << renewed.text;
    EXPECT_EQ(30, renewed.grantedLease);
    // Asked again, the router renews the pinhole it holds: the same id, and
    // no second pinhole.
    EXPECT_EQ(first, KeptIdOf(8000));
    EXPECT_EQ(1, PinholeCount(8000)) << PinholeChain();

    // Past the first lease: the renewed one stays, the other one goes.
    EXPECT_TRUE(PinholeGoes(8001, 60000)) << PinholeChain();
    EXPECT_TRUE(HasPinhole(8000)) << PinholeChain();
    EXPECT_EQ(portmap::MapStatus::kOk, mapper.Check(1, Request(8000, 30)).status);
    portmap::MapResult lapsed = mapper.Check(2, Request(8001, 30));
    EXPECT_EQ(portmap::MapStatus::kMissing, lapsed.status)
        << lapsed.errorCode << " " << lapsed.text;

    EXPECT_EQ(portmap::MapStatus::kOk, mapper.Remove(1, Request(8000, 30)).status);
    EXPECT_FALSE(HasPinhole(8000)) << PinholeChain();
}

TEST_F(PinholeKeepLabTest, TheEngineRenewsAndClosesAtItsStop) {
    portmap::PinholeMapper mapper(keptFile_);
    int64_t now = 0;
    std::vector<keep::EventKind> events;
    keep::KeepSettings settings;
    settings.leaseSeconds = 600;
    keep::KeepingEngine engine(
        mapper, [&now] { return now; }, settings,
        [&events](const keep::KeepEvent& event) { events.push_back(event.kind); },
        [] { return 0.0; });

    portmap::MapResult first;
    engine.Open(Request(8000, 0), false, &first);
    ASSERT_EQ(portmap::MapStatus::kOk, first.status) << first.text << lab::RouterLog();
    EXPECT_EQ(600, first.grantedLease);
    EXPECT_TRUE(HasPinhole(8000)) << PinholeChain();
    portmap::KeptOpenings kept;
    std::string error;
    ASSERT_TRUE(portmap::LoadKeptOpenings(keptFile_, &kept, &error)) << error;
    ASSERT_EQ(1u, kept.records.size());
    EXPECT_EQ(600u, kept.records[0].lease);
    EXPECT_EQ(portmap::ThisProcess(), kept.records[0].holder) << "held by this keeping run";

    now = 310 * 1000;  // past half the lease
    engine.Tick();
    EXPECT_NE(events.end(), std::find(events.begin(), events.end(), keep::EventKind::kRenewed));
    EXPECT_EQ(1, PinholeCount(8000)) << PinholeChain();

    EXPECT_TRUE(engine.Stop().empty());
    EXPECT_FALSE(HasPinhole(8000)) << PinholeChain();
    ASSERT_TRUE(portmap::LoadKeptOpenings(keptFile_, &kept, &error)) << error;
    EXPECT_TRUE(kept.records.empty());
}

TEST(PinholeLeaseTest, PinholesNeverAskForMoreThanADay) {
    EXPECT_EQ(86400, portmap::PinholeMapper::PinholeLease(0));
    EXPECT_EQ(86400, portmap::PinholeMapper::PinholeLease(604800));
    EXPECT_EQ(30, portmap::PinholeMapper::PinholeLease(30));
    EXPECT_EQ(86400, portmap::PinholeMapper::PinholeLease(86400));
}

// After a restart the router hands out UniqueIDs from the start again, so a
// pinhole another program makes may get the id this computer kept. The
// renewal makes this computer's pinhole again under the id the router names,
// and neither it nor the removal touches the other program's pinhole.
TEST_F(PinholeKeepLabTest, AnIdTheRouterGaveAwayAfterARestartIsNeverTouched) {
    portmap::PinholeMapper mapper(keptFile_);
    ASSERT_EQ(portmap::MapStatus::kOk, mapper.Add(1, Request(8000, 600)).status)
        << glb_PinholeMessage << lab::RouterLog();
    std::string kept = KeptIdOf(8000);
    std::string error;
    ASSERT_TRUE(lab::Restart("v2", &error)) << error;
    ASSERT_TRUE(lab::EnableIpv6(&error)) << error;
    ResetPinholeForTests();
    ASSERT_EQ(kPinholeReady, FindPinholeService(lab::kClientIpv6Address)) << glb_PinholeMessage;
    std::string other;
    ASSERT_EQ(0, AddPinhole(9999, "TCP", 600, &other)) << glb_PinholeMessage;
    ASSERT_EQ(kept, other) << "the router gave the kept id to the other pinhole";

    ASSERT_EQ(portmap::MapStatus::kOk, mapper.Add(1, Request(8000, 600)).status)
        << glb_PinholeMessage;
    EXPECT_NE(kept, KeptIdOf(8000));
    EXPECT_TRUE(HasPinhole(8000) && HasPinhole(9999)) << PinholeChain();
    EXPECT_EQ(portmap::MapStatus::kOk, mapper.Remove(1, Request(8000, 600)).status);
    EXPECT_FALSE(HasPinhole(8000)) << PinholeChain();
    EXPECT_TRUE(HasPinhole(9999)) << PinholeChain();
    EXPECT_EQ(0, DeletePinhole(other)) << glb_PinholeMessage;
}

}  // namespace
