// A keeping run's claims on the ports it keeps: a port that another live
// keeping run keeps is refused and named, one whose keeper has ended is
// taken over, and a run gives up only its own claims.
#include "portmap/keeper_claims.h"

#include <gtest/gtest.h>

#include <string>

#include "portmap/opening_holders.h"
#include "portmap/opening_store.h"
#include "tests/foundation/scratch_folder.h"
#include "tests/support/other_process.h"

namespace portmap {
namespace {

// The gateway that claims_ is bound to; a claim is only weighed against records carrying the same
// gateway.
constexpr char kGateway[] = "10.77.0.1";

MappingRequest Tcp(int port) {
    MappingRequest request;
    request.protocol = "TCP";
    request.externalPort = port;
    request.lanAddress = "10.77.0.2";
    request.lanPort = port;
    return request;
}

// The claim's LAN address differs from the one Tcp() asks for, yet the tests expect a conflict, so
// the LAN address does not decide whether a port is held.
KeptOpening ClaimOf(int port, const Holder& holder, const std::string& gateway = kGateway) {
    KeptOpening claim;
    claim.way = OpeningWay::kKeeper;
    claim.externalPort = port;
    claim.lanAddress = "10.77.0.5";
    claim.lanPort = port;
    claim.gateway = gateway;
    claim.holder = holder;
    return claim;
}

class KeeperClaimsTest : public ::testing::Test {
  protected:
    // Writes a record straight into the store, as another run would, without going through
    // KeeperClaims.
    void Keep(const KeptOpening& record) {
        std::string error;
        ASSERT_TRUE(UpdateKeptOpenings(
            path_, [&](KeptOpenings& openings) { openings.records.push_back(record); }, &error))
            << error;
    }
    // On a load failure the check fails and whatever was loaded comes back, so later size checks
    // fail too.
    std::vector<KeptOpening> Records() const {
        KeptOpenings kept;
        std::string error;
        EXPECT_TRUE(LoadKeptOpenings(path_, &kept, &error)) << error;
        return kept.records;
    }

    ScratchFolder folder_;
    std::string path_ = folder_.Path() + "/sluice-openings.txt";
    // Declared after folder_ and path_ because members are built in declaration order, and the
    // claims need the finished path.
    KeeperClaims claims_{path_, kGateway};
};

TEST_F(KeeperClaimsTest, AFreePortIsClaimedOnceAndGivenUpAtTheEnd) {
    EXPECT_EQ(claims_.Take(Tcp(8000)).outcome, ClaimOutcome::kClaimed);
    // Taking a port again returns kClaimed and adds no second record, as the size check below
    // shows.
    EXPECT_EQ(claims_.Take(Tcp(8000)).outcome, ClaimOutcome::kClaimed) << "its own claim";
    std::vector<KeptOpening> records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].way, OpeningWay::kKeeper);
    EXPECT_EQ(records[0].holder, ThisProcess());
    EXPECT_EQ(records[0].gateway, kGateway);
    claims_.Release(Tcp(8000));
    EXPECT_TRUE(Records().empty());
}

TEST_F(KeeperClaimsTest, ALiveKeeperOfThePortIsNamedAndKeepsIt) {
    OtherProcess other;
    Keep(ClaimOf(8000, other.AsHolder()));
    Claim claim = claims_.Take(Tcp(8000));
    EXPECT_EQ(claim.outcome, ClaimOutcome::kHeld);
    EXPECT_NE(claim.text.find(std::to_string(other.AsHolder().pid)), std::string::npos)
        << claim.text;
    claims_.Release(Tcp(8000));
    // Release drops only records whose holder is this process, so the refused run leaves the
    // other's record in place.
    ASSERT_EQ(Records().size(), 1u) << "a refused run gives up nothing of the other's";
    EXPECT_EQ(Records()[0].holder, other.AsHolder());

    // Another port, protocol or gateway is no conflict.
    EXPECT_EQ(claims_.Take(Tcp(8001)).outcome, ClaimOutcome::kClaimed);
    MappingRequest udp = Tcp(8000);
    udp.protocol = "UDP";
    EXPECT_EQ(claims_.Take(udp).outcome, ClaimOutcome::kClaimed);
    // The same store seen from a different gateway.
    KeeperClaims elsewhere(path_, "10.77.0.3");
    EXPECT_EQ(elsewhere.Take(Tcp(8000)).outcome, ClaimOutcome::kClaimed);
}

TEST_F(KeeperClaimsTest, AnEndedKeepersPortIsTakenOverAndSaidSo) {
    Holder ended;
    {
        OtherProcess other;
        ended = other.AsHolder();
    }
    Keep(ClaimOf(8000, ended));
    Claim claim = claims_.Take(Tcp(8000));
    // The text names the ended holder's pid, and the record passes to this process.
    EXPECT_EQ(claim.outcome, ClaimOutcome::kTakenOver);
    EXPECT_NE(claim.text.find(std::to_string(ended.pid)), std::string::npos) << claim.text;
    std::vector<KeptOpening> records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].holder, ThisProcess());
}

}  // namespace
}  // namespace portmap
