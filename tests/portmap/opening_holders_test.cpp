// The keeping runs that hold openings: a holder lives while its process,
// started at the recorded time, runs; a keeper is refused a port another
// live keeper holds, and takes over what a dead one held.
#include "portmap/opening_holders.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/processes.h"
#include "portmap/opening_store.h"
#include "tests/foundation/scratch_folder.h"
#include "tests/support/other_process.h"

namespace portmap {
namespace {

// Builds a PCP record on the gateway kKey names, with the external and LAN ports both set to port,
// so the tests vary a record only by port, protocol, gateway or holder.
KeptOpening Held(int port, const Holder& holder) {
    KeptOpening opening;
    opening.way = OpeningWay::kPcp;
    opening.externalPort = port;
    opening.lanAddress = "192.168.1.10";
    opening.lanPort = port;
    opening.gateway = "192.168.1.1";
    opening.holder = holder;
    return opening;
}

// The key each check and takeover compares records against: gateway, external port and protocol.
const OpeningKey kKey{"192.168.1.1", 8000, IpProtocol::kTcp};

TEST(OpeningHoldersTest, AHolderLivesWhileItsOwnProcessRuns) {
    Holder self = ThisProcess();
    EXPECT_TRUE(HolderAlive(self));
    OtherProcess other;
    Holder holder = other.AsHolder();
    ASSERT_NE(holder.started, 0u);
    EXPECT_TRUE(HolderAlive(holder));
    // The same pid with a later start time stands for a pid reused by another process, so liveness
    // must match the start time as well as the pid.
    Holder reused{self.pid, self.started + 1};  // the id of a later process
    EXPECT_FALSE(HolderAlive(reused));
    other.End();
    EXPECT_FALSE(HolderAlive(holder)) << "its process has ended";
    EXPECT_FALSE(HolderAlive(Holder()));
}

TEST(OpeningHoldersTest, OnlyOtherHoldersOfTheSameKeyCount) {
    OtherProcess other;
    Holder self = ThisProcess();
    Holder dead{self.pid, self.started + 1};
    KeptOpenings kept;
    // None of these may count: the asking keeper itself, an empty holder, and another port,
    // followed by another protocol and another gateway.
    kept.records = {Held(8000, self), Held(8000, Holder()), Held(8001, other.AsHolder())};
    kept.records.push_back(Held(8000, other.AsHolder()));
    kept.records.back().protocol = IpProtocol::kUdp;
    kept.records.push_back(Held(8000, other.AsHolder()));
    kept.records.back().gateway = "10.0.0.1";
    HolderCheck check = CheckHolders(kept, kKey, self);
    EXPECT_TRUE(check.live.Empty()) << "another port, protocol or gateway is no conflict";
    EXPECT_TRUE(check.dead.Empty());

    kept.records.push_back(Held(8000, dead));
    kept.records.push_back(Held(8000, other.AsHolder()));
    // With both a dead and a live holder of kKey present, each is reported in its own field.
    check = CheckHolders(kept, kKey, self);
    EXPECT_EQ(check.live, other.AsHolder());
    EXPECT_EQ(check.dead, dead);
    // Only the dead holder's record, index 5, is rewritten to self, so the count is 1.
    EXPECT_EQ(TakeOverDead(&kept, kKey, self), 1u);
    EXPECT_EQ(kept.records[5].holder, self);
    EXPECT_EQ(kept.records[6].holder, other.AsHolder()) << "a live holder keeps its own";
}

TEST(OpeningHoldersTest, AKeeperIsRefusedALiveOnesPortAndTakesOverADeadOnes) {
    ScratchFolder folder;
    std::string path = folder.PathOf(kKeptOpeningsFile);
    OtherProcess other;
    Holder first = other.AsHolder();
    std::string error;
    // The first keeper's record goes through the store, so the claim below reads it from the file.
    ASSERT_TRUE(UpdateKeptOpenings(
        path, [&](KeptOpenings& kept) { kept.records.push_back(Held(8000, first)); }, &error));
    std::string before = folder.Read(kKeptOpeningsFile);

    Holder self = ThisProcess();
    HolderCheck check;
    // A claim refused by a live holder still returns true; the refusal shows only in check.live,
    // with the file left byte for byte.
    ASSERT_TRUE(ClaimForKeeper(path, kKey, self, &check, &error)) << error;
    EXPECT_EQ(check.live.pid, first.pid) << "names the first keeper";
    EXPECT_EQ(folder.Read(kKeptOpeningsFile), before) << "and changes nothing";

    // With its process ended, the first keeper's record is dead, and the next claim rewrites its
    // holder to self.
    other.End();
    ASSERT_TRUE(ClaimForKeeper(path, kKey, self, &check, &error)) << error;
    EXPECT_TRUE(check.live.Empty());
    EXPECT_EQ(check.dead, first);
    KeptOpenings kept;
    ASSERT_TRUE(LoadKeptOpenings(path, &kept, &error)) << error;
    ASSERT_EQ(kept.records.size(), 1u);
    EXPECT_EQ(kept.records[0].holder, self);
}

}  // namespace
}  // namespace portmap
