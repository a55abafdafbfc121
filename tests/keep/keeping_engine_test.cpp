#include "keep/keeping_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/keep/fake_router.h"

namespace {

using keep::EventKind;
using keep::KeepEvent;
using keep::KeepingEngine;
using keep::KeepSettings;
using keep_test::FakeRouter;
using keep_test::LeasePolicy;
using portmap::MappingRequest;
using portmap::MapResult;
using portmap::MapStatus;

constexpr char kHere[] = "192.168.1.5";
constexpr char kOther[] = "192.168.1.9";

MappingRequest Request(int port, const std::string& lan = kHere,
                       const std::string& protocol = "TCP") {
    MappingRequest request;
    request.protocol = protocol;
    request.externalPort = port;
    request.lanAddress = lan;
    request.lanPort = port;
    request.description = "test";
    return request;
}

class KeepingEngineTest : public ::testing::Test {
  protected:
    void Start(KeepSettings settings = KeepSettings()) {
        engine_ = std::make_unique<KeepingEngine>(
            router_, [this] { return now_; }, settings,
            [this](const KeepEvent& event) { events_.push_back(event); }, [this] { return draw_; });
    }
    // Moves the clock a second at a time, ticking as a timer would.
    void RunFor(int seconds) {
        for (int i = 0; i < seconds; ++i) {
            now_ += 1000;
            engine_->Tick();
        }
    }
    std::vector<EventKind> Kinds() const {
        std::vector<EventKind> kinds;
        for (const KeepEvent& event : events_) kinds.push_back(event.kind);
        return kinds;
    }
    int Count(EventKind kind) const {
        int n = 0;
        for (const KeepEvent& event : events_) n += event.kind == kind ? 1 : 0;
        return n;
    }
    bool RouterPoints(int port, const std::string& lan) const {
        auto found = router_.table.find({port, "TCP"});
        return found != router_.table.end() && found->second.lanAddress == lan;
    }

    int64_t now_ = 1000000;
    double draw_ = 0.5;
    FakeRouter router_{&now_};
    std::vector<KeepEvent> events_;
    std::unique_ptr<KeepingEngine> engine_;
};

struct LeaseRow {
    const char* name;
    int settingLease;
    LeasePolicy policy;
    std::vector<int> forcedErrors;
    std::vector<int> expectedAsks;
    int expectedGranted;
};

TEST_F(KeepingEngineTest, FirstAddFallsBackOnTheLeaseTheRouterTakes) {
    const std::vector<LeaseRow> rows = {
        {"ok", 3600, LeasePolicy::kAny, {}, {3600}, 3600},
        {"725 then 0", 3600, LeasePolicy::kOnlyPermanent, {}, {3600, 0}, 0},
        {"402 on a finite lease then 0", 3600, LeasePolicy::kFiniteIsInvalid, {}, {3600, 0}, 0},
        {"402 on 0 then a week", 0, LeasePolicy::kOnlyFinite, {}, {0, 604800}, 604800},
        {"other errors are not retried", 3600, LeasePolicy::kAny, {501}, {3600}, -1},
    };
    for (const LeaseRow& row : rows) {
        SCOPED_TRACE(row.name);
        router_ = FakeRouter(&now_);
        router_.policy = row.policy;
        router_.forcedAddErrors.assign(row.forcedErrors.begin(), row.forcedErrors.end());
        events_.clear();
        KeepSettings settings;
        settings.leaseSeconds = row.settingLease;
        Start(settings);
        MapResult first;
        portmap::MappingId id = engine_->Open(Request(8000), false, &first);
        EXPECT_EQ(router_.askedLeases, row.expectedAsks);
        if (row.expectedGranted < 0) {
            EXPECT_EQ(first.status, MapStatus::kRefused);
            EXPECT_FALSE(engine_->Holds(id));
            EXPECT_EQ(Kinds(), std::vector<EventKind>{EventKind::kOpenFailed});
            continue;
        }
        EXPECT_EQ(first.status, MapStatus::kOk);
        EXPECT_EQ(first.grantedLease, row.expectedGranted);
        EXPECT_TRUE(engine_->Holds(id));
        EXPECT_EQ(Kinds(), std::vector<EventKind>{EventKind::kOpened});
        // Renewals ask for the lease that worked, not the refused one again.
        router_.askedLeases.clear();
        RunFor(row.expectedGranted == 0 ? 7200 : row.expectedGranted);
        for (int asked : router_.askedLeases) EXPECT_EQ(asked, row.expectedAsks.back());
    }
}

// A conflict on add is read back to tell ours from theirs: 718 although the
// router shows the port pointing here is a mapping held.
TEST_F(KeepingEngineTest, ConflictOnAPortPointingHereIsHeld) {
    Start();
    router_.table[{8000, "TCP"}] = {kHere, 0, -1};
    router_.forcedAddErrors = {718};
    portmap::MappingId ours = engine_->Open(Request(8000), false);
    EXPECT_TRUE(engine_->Holds(ours));
    EXPECT_EQ(Kinds(), std::vector<EventKind>{EventKind::kOpened});
}

// A port that points at another computer is a conflict naming it, never
// taken over; later checks leave it alone and report it once.
TEST_F(KeepingEngineTest, ConflictWithAnotherComputerIsReportedOnceAndLeftAlone) {
    Start();
    router_.table[{9000, "TCP"}] = {kOther, 0, -1};
    MapResult first;
    portmap::MappingId theirs = engine_->Open(Request(9000), false, &first);
    EXPECT_FALSE(engine_->Holds(theirs));
    EXPECT_EQ(first.status, MapStatus::kConflict);
    EXPECT_EQ(first.holder, kOther);
    ASSERT_EQ(Kinds(), std::vector<EventKind>{EventKind::kConflict});
    EXPECT_NE(events_[0].text.find(kOther), std::string::npos);

    RunFor(300);
    EXPECT_TRUE(RouterPoints(9000, kOther));
    EXPECT_EQ(Count(EventKind::kConflict), 1);
}

// Once the other computer lets the port go, the next check takes it up.
TEST_F(KeepingEngineTest, APortTheOtherComputerLetsGoIsTakenUp) {
    Start();
    router_.table[{9000, "TCP"}] = {kOther, 0, -1};
    portmap::MappingId theirs = engine_->Open(Request(9000), false);
    ASSERT_FALSE(engine_->Holds(theirs));
    router_.table.erase({9000, "TCP"});
    RunFor(60);
    EXPECT_TRUE(RouterPoints(9000, kHere));
    EXPECT_TRUE(engine_->Holds(theirs));
}

TEST_F(KeepingEngineTest, RenewsBetweenHalfAndFiveEighthsOfTheGrantedLease) {
    struct Row {
        double draw;
        int maxLease;  // what the router grants of the asked 3600 s
        int earliest;
        int latest;
    };
    const std::vector<Row> rows = {
        {0.0, 0, 1800, 1800},
        {0.999, 0, 2249, 2250},
        {0.5, 0, 2025, 2025},
        {0.5, 20, 11, 12},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.draw) + " of " + std::to_string(row.maxLease));
        router_ = FakeRouter(&now_);
        router_.maxLease = row.maxLease;
        draw_ = row.draw;
        KeepSettings settings;
        settings.checkSeconds = 3600;
        Start(settings);
        engine_->Open(Request(8000), false);
        int seconds = 0;
        while (router_.adds == 1 && seconds < 4000) {
            RunFor(1);
            ++seconds;
        }
        EXPECT_GE(seconds, row.earliest);
        EXPECT_LE(seconds, row.latest + 1);
        EXPECT_EQ(events_.back().kind, EventKind::kRenewed);
        // The mapping never lapsed in a week's worth of the short lease.
        if (row.maxLease > 0) {
            for (int i = 0; i < 100; ++i) {
                RunFor(5);
                ASSERT_TRUE(RouterPoints(8000, kHere)) << i;
            }
        }
    }
}

TEST_F(KeepingEngineTest, CheckReAddsAMissingMappingAndReportsATakenOne) {
    Start();
    engine_->Open(Request(8000), false);
    engine_->Open(Request(8001), false);
    router_.table.erase({8000, "TCP"});
    router_.table[{8001, "TCP"}] = {kOther, 0, -1};
    RunFor(59);
    EXPECT_FALSE(RouterPoints(8000, kHere)) << "checked before the interval";
    RunFor(1);
    EXPECT_TRUE(RouterPoints(8000, kHere));
    EXPECT_TRUE(RouterPoints(8001, kOther));
    EXPECT_EQ(Kinds(), (std::vector<EventKind>{EventKind::kOpened, EventKind::kOpened,
                                               EventKind::kReAdded, EventKind::kConflict}));
}

TEST_F(KeepingEngineTest, LostRouterIsSoughtWithBackoffAndEverythingReAdded) {
    Start();
    engine_->Open(Request(8000), false);
    engine_->Open(Request(8001), false);
    router_.down = true;
    router_.Restart();
    int64_t lostAt = now_ + 60000;
    RunFor(60);
    EXPECT_TRUE(engine_->RouterLost());
    EXPECT_EQ(Count(EventKind::kRouterLost), 1);
    // Tries after 5, 10, 20, 40, 80, 160, then every 300 s, for an hour.
    RunFor(3600);
    std::vector<int64_t> gaps;
    int64_t previous = lostAt;
    for (int64_t at : router_.rediscoveries) {
        gaps.push_back((at - previous) / 1000);
        previous = at;
    }
    ASSERT_GE(gaps.size(), 8u);
    EXPECT_EQ(std::vector<int64_t>(gaps.begin(), gaps.begin() + 8),
              (std::vector<int64_t>{5, 10, 20, 40, 80, 160, 300, 300}));
    EXPECT_EQ(Count(EventKind::kRouterLost), 1);
    EXPECT_LE(engine_->MsUntilDue(), 300000);

    router_.down = false;
    RunFor(300);
    EXPECT_FALSE(engine_->RouterLost());
    EXPECT_TRUE(RouterPoints(8000, kHere));
    EXPECT_TRUE(RouterPoints(8001, kHere));
    EXPECT_EQ(Count(EventKind::kRouterFound), 1);
    EXPECT_EQ(Count(EventKind::kReAdded), 2);

    // A second loss starts the backoff again at 5 s.
    router_.down = true;
    router_.rediscoveries.clear();
    int64_t secondLoss = now_;
    RunFor(70);
    ASSERT_FALSE(router_.rediscoveries.empty());
    EXPECT_LE(router_.rediscoveries[0] - secondLoss, 65000);
}

TEST_F(KeepingEngineTest, AddressChangeAddsForTheNewAddressThenDeletesTheOld) {
    Start();
    engine_->Open(Request(8000), true);
    engine_->Open(Request(8001, "192.168.1.50"), false);  // a fixed LAN address stays
    engine_->SetLanAddress(kHere);
    EXPECT_EQ(Count(EventKind::kAddressChanged), 0);
    engine_->SetLanAddress("192.168.1.7");
    EXPECT_TRUE(RouterPoints(8000, "192.168.1.7"));
    EXPECT_TRUE(RouterPoints(8001, "192.168.1.50"));
    ASSERT_EQ(Count(EventKind::kAddressChanged), 1);
    EXPECT_NE(events_.back().text.find("192.168.1.7"), std::string::npos);
    // The moved mapping is checked for its new address from now on.
    RunFor(120);
    EXPECT_EQ(Count(EventKind::kReAdded), 0);
    EXPECT_TRUE(engine_->Stop().empty());
    EXPECT_TRUE(router_.table.count({8001, "TCP"}) == 0);
    EXPECT_TRUE(router_.table.empty());
}

TEST_F(KeepingEngineTest, StopDeletesOnlyWhatThisRunHolds) {
    Start();
    engine_->Open(Request(8000), false);
    router_.table[{9000, "TCP"}] = {kOther, 0, -1};
    engine_->Open(Request(9000), false);            // conflict: theirs
    router_.table[{7000, "TCP"}] = {kHere, 0, -1};  // another run's own
    engine_->Open(Request(8002), false);
    router_.table[{8002, "TCP"}] = {kOther, 0, -1};  // taken since the open
    router_.forcedAddErrors = {501};
    engine_->Open(Request(8003), false);  // refused: never held
    router_.table[{8003, "TCP"}] = {kOther, 0, -1};
    engine_->Open(Request(8004), false);
    router_.table.erase({8004, "TCP"});  // already gone: counts as closed

    std::vector<MappingRequest> left = engine_->Stop();
    EXPECT_TRUE(left.empty());
    EXPECT_FALSE(router_.table.count({8000, "TCP"}));
    EXPECT_TRUE(RouterPoints(9000, kOther));
    EXPECT_TRUE(RouterPoints(7000, kHere));
    EXPECT_TRUE(RouterPoints(8002, kOther));
    EXPECT_TRUE(RouterPoints(8003, kOther));
    EXPECT_EQ(Count(EventKind::kClosed), 3);  // 8000, 8002 (not ours any more), 8004
    EXPECT_EQ(engine_->HeldCount(), 0u);
    int adds = router_.adds;
    RunFor(600);
    EXPECT_EQ(router_.adds, adds) << "a stopped engine adds nothing";
}

TEST_F(KeepingEngineTest, StopNamesAMappingThatStaysOpenAfterThreeTries) {
    Start();
    engine_->Open(Request(8000), false);
    engine_->Open(Request(8001), false);
    router_.failRemoves = 4;  // 8000 fails three times, 8001 once
    std::vector<MappingRequest> left = engine_->Stop();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].externalPort, 8000);
    EXPECT_EQ(router_.removes, 5);
    EXPECT_TRUE(RouterPoints(8000, kHere));
    EXPECT_FALSE(router_.table.count({8001, "TCP"}));
    EXPECT_EQ(Kinds().back(), EventKind::kClosed);
    EXPECT_EQ(Count(EventKind::kCloseFailed), 1);
}

TEST_F(KeepingEngineTest, StopWhileTheRouterIsLostLooksForItOnce) {
    Start();
    engine_->Open(Request(8000), false);
    engine_->Open(Request(8001), false);
    router_.down = true;
    RunFor(61);
    ASSERT_TRUE(engine_->RouterLost());
    router_.rediscoveries.clear();
    std::vector<MappingRequest> left = engine_->Stop();
    EXPECT_EQ(left.size(), 2u);
    EXPECT_EQ(router_.rediscoveries.size(), 1u);
    EXPECT_EQ(Count(EventKind::kCloseFailed), 2);

    // Moved to another control URL since the last tick: found again once.
    Start();
    router_.down = false;
    router_.rediscoveries.clear();
    engine_->Open(Request(8005), false);
    router_.moved = true;
    EXPECT_TRUE(engine_->Stop().empty());
    EXPECT_FALSE(router_.table.count({8005, "TCP"}));
    EXPECT_EQ(router_.rediscoveries.size(), 1u);

    // Found again at the stop (it came back between two tries): closed.
    Start();
    router_.down = false;
    engine_->Open(Request(8002), false);
    router_.down = true;
    RunFor(61);
    router_.down = false;
    EXPECT_TRUE(engine_->Stop().empty());
    EXPECT_FALSE(router_.table.count({8002, "TCP"}));
}

// The watch closes one program's ports while the others stay kept.
TEST_F(KeepingEngineTest, CloseDeletesOneMappingAndStopsKeepingIt) {
    Start();
    portmap::MappingId closed = engine_->Open(Request(8000), false);
    engine_->Open(Request(8001), false);
    EXPECT_TRUE(engine_->Close(closed));
    EXPECT_FALSE(router_.table.count({8000, "TCP"}));
    EXPECT_FALSE(engine_->Holds(closed));
    RunFor(3 * 3600);
    EXPECT_FALSE(router_.table.count({8000, "TCP"})) << "a closed mapping is not re-added";
    EXPECT_TRUE(RouterPoints(8001, kHere));
    // A router that is down: tried again later.
    portmap::MappingId second = engine_->Open(Request(8002), false);
    router_.down = true;
    EXPECT_FALSE(engine_->Close(second));
    router_.down = false;
    RunFor(7200);
    EXPECT_EQ(1u, engine_->HeldCount()) << "a mapping being closed is not kept";
    EXPECT_TRUE(engine_->Close(second));
    EXPECT_FALSE(router_.table.count({8002, "TCP"}));
    // One the caller gave up on is not deleted by the stop either.
    portmap::MappingId third = engine_->Open(Request(8003), false);
    router_.failRemoves = 1;
    EXPECT_FALSE(engine_->Close(third));
    EXPECT_TRUE(engine_->Stop().empty());
    EXPECT_FALSE(router_.table.count({8001, "TCP"}));
    EXPECT_TRUE(RouterPoints(8003, kHere));
}

// A first add that failed leaves nothing to keep or delete: not even when
// the router was down and comes back.
TEST_F(KeepingEngineTest, FailedFirstOpenIsNeitherKeptNorDeleted) {
    Start();
    router_.down = true;
    MapResult first;
    portmap::MappingId id = engine_->Open(Request(8000), false, &first);
    EXPECT_EQ(first.status, MapStatus::kRouterLost);
    EXPECT_FALSE(engine_->Holds(id));
    EXPECT_EQ(Count(EventKind::kOpenFailed), 1);
    router_.down = false;
    RunFor(600);
    EXPECT_TRUE(router_.table.empty());
    EXPECT_TRUE(engine_->Stop().empty());
    EXPECT_EQ(router_.removes, 0);
}

// Claims that hold port 8000 for another keeping run and take over 8001
// from one that has ended; every port given up is noted.
class ScriptedClaims : public portmap::Claims {
  public:
    portmap::Claim Take(const portmap::MappingRequest& request) override {
        portmap::Claim claim;
        if (request.externalPort == 8000) claim = {portmap::ClaimOutcome::kHeld, "held by 42"};
        if (request.externalPort == 8001) claim = {portmap::ClaimOutcome::kTakenOver, "ended 41"};
        return claim;
    }
    void Release(const portmap::MappingRequest& request) override {
        released.push_back(request.externalPort);
    }
    std::vector<int> released;
};

TEST_F(KeepingEngineTest, APortAnotherKeeperKeepsIsRefusedUnsentAndNeverDeleted) {
    ScriptedClaims claims;
    router_.table[{8000, "TCP"}] = {kHere, 0, -1};  // the other run's mapping
    Start();
    engine_->SetClaims(&claims);
    portmap::MapResult first;
    portmap::MappingId held = engine_->Open(Request(8000), false, &first);
    EXPECT_EQ(first.status, portmap::MapStatus::kHeld);
    EXPECT_EQ(router_.adds, 0) << "nothing is sent for a port another run keeps";
    ASSERT_FALSE(events_.empty());
    EXPECT_EQ(events_.back().kind, EventKind::kOpenFailed);
    EXPECT_NE(events_.back().text.find("held by 42"), std::string::npos) << events_.back().text;
    EXPECT_FALSE(engine_->Holds(held));

    engine_->Open(Request(8001), false, &first);
    EXPECT_EQ(first.status, portmap::MapStatus::kOk);
    EXPECT_EQ(Count(EventKind::kTakenOver), 1);
    RunFor(120);
    engine_->Stop();
    EXPECT_EQ(router_.removes, 1) << "only the run's own port is deleted";
    EXPECT_TRUE(RouterPoints(8000, kHere)) << "the other keeper's mapping stays";
    EXPECT_NE(std::find(claims.released.begin(), claims.released.end(), 8001),
              claims.released.end());
}

TEST(KeepSettingsTest, OutOfRangeValuesFallBackToTheDefaults) {
    struct Row {
        int lease, check, wantLease, wantCheck;
        size_t notes;
    };
    const std::vector<Row> rows = {
        {0, 10, 0, 10, 0},     {120, 3600, 120, 3600, 0},   {604800, 60, 604800, 60, 0},
        {119, 9, 3600, 60, 2}, {604801, 3601, 3600, 60, 2}, {-1, 0, 3600, 60, 2},
    };
    for (const Row& row : rows) {
        std::vector<std::string> notes;
        KeepSettings settings = keep::ClampSettings({row.lease, row.check}, &notes);
        EXPECT_EQ(settings.leaseSeconds, row.wantLease) << row.lease;
        EXPECT_EQ(settings.checkSeconds, row.wantCheck) << row.check;
        EXPECT_EQ(notes.size(), row.notes);
    }
}

// A pinhole's keeping takes leases shorter than a port mapping's.
TEST(KeepSettingsTest, TheShortestLeaseIsTheCallersToChoose) {
    std::vector<std::string> notes;
    EXPECT_EQ(30, keep::ClampSettings({30, 60, 30}, &notes).leaseSeconds);
    EXPECT_EQ(3600, keep::ClampSettings({29, 60, 30}, &notes).leaseSeconds);
    EXPECT_EQ(3600, keep::ClampSettings({30, 60}, &notes).leaseSeconds);
    EXPECT_EQ(2u, notes.size());
}


// A router silenced before the stop costs one failed call and one search at
// most, whatever the number of ports: each port is named as left open.
TEST_F(KeepingEngineTest, StopOfTenPortsWithTheRouterSilencedEndsWithinFifteenSeconds) {
    struct Row {
        const char* name;
        bool lostBeforeStop;  // the ticks noticed it already
        bool foundWhileDown;  // the search answers, the requests do not
    };
    const std::vector<Row> rows = {
        {"lost before the stop", true, false},
        {"silenced unnoticed", false, false},
        {"found by the search but silent", false, true},
        {"lost before, found by the search but silent", true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        router_ = FakeRouter(&now_);
        events_.clear();
        Start();
        for (int port = 8000; port < 8010; ++port) engine_->Open(Request(port), false);
        router_.down = true;
        if (row.lostBeforeStop) RunFor(61);
        ASSERT_EQ(engine_->RouterLost(), row.lostBeforeStop);
        router_.foundWhileDown = row.foundWhileDown;
        router_.silentCallMs = 3500;  // a silent gateway's whole wait
        int callsBefore = router_.adds + router_.checks + router_.removes +
                          static_cast<int>(router_.rediscoveries.size());
        int64_t stopAt = now_;

        std::vector<MappingRequest> left = engine_->Stop();
        int calls = router_.adds + router_.checks + router_.removes +
                    static_cast<int>(router_.rediscoveries.size()) - callsBefore;
        EXPECT_LE(calls, 4);
        EXPECT_LE(now_ - stopAt, 15000);
        ASSERT_EQ(left.size(), 10u);
        for (int i = 0; i < 10; ++i) EXPECT_EQ(left[i].externalPort, 8000 + i);
        EXPECT_EQ(Count(EventKind::kCloseFailed), 10);
        EXPECT_EQ(Count(EventKind::kClosed), 0);
    }
}

// A router that refuses to extend a mapping it holds (718 for our own
// port): the renewal deletes and adds it again, and is never said as
// renewed when the lease was not extended.
TEST_F(KeepingEngineTest, A718OnRenewingOurOwnMappingIsNeverSaidAsRenewed) {
    struct Row {
        const char* name;
        int removeError;  // 0: deletions succeed
        bool renewed;
    };
    const std::vector<Row> rows = {
        {"deleted and added again", 0, true},
        {"the deletion is refused too", 501, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        router_ = FakeRouter(&now_);
        events_.clear();
        Start();
        engine_->Open(Request(8000), false);
        router_.refusesRenewal = true;
        router_.forceRemoveError = row.removeError;
        RunFor(3600);  // one lease period: each renewal is due before it ends
        if (row.renewed) {
            EXPECT_GE(Count(EventKind::kRenewed), 1);
            EXPECT_EQ(Count(EventKind::kRenewFailed), 0);
            EXPECT_TRUE(RouterPoints(8000, kHere)) << "the lease never ran out";
            for (const KeepEvent& event : events_) {
                if (event.kind == EventKind::kRenewed) {
                    EXPECT_EQ(event.result.grantedLease, 3600);
                }
            }
            continue;
        }
        EXPECT_EQ(Count(EventKind::kRenewed), 0);
        ASSERT_EQ(Count(EventKind::kRenewFailed), 1) << "said once, not at every try";
        auto failed = std::find_if(events_.begin(), events_.end(), [](const KeepEvent& event) {
            return event.kind == EventKind::kRenewFailed;
        });
        EXPECT_NE(failed->text.find("718"), std::string::npos) << failed->text;
        EXPECT_NE(failed->text.find("8000/TCP"), std::string::npos) << failed->text;
    }
}

// A router whose search answers while its requests go unanswered is not
// found again: the back-off grows to 5 min and the loss is said once.
TEST_F(KeepingEngineTest, ARouterFoundButSilentIsNotFoundAndTheBackoffGrows) {
    Start();
    engine_->Open(Request(8000), false);
    router_.down = true;
    router_.foundWhileDown = true;
    int64_t lostAt = now_ + 60000;
    RunFor(60);
    ASSERT_TRUE(engine_->RouterLost());
    RunFor(1200);
    std::vector<int64_t> gaps;
    int64_t previous = lostAt;
    for (int64_t at : router_.rediscoveries) {
        gaps.push_back((at - previous) / 1000);
        previous = at;
    }
    ASSERT_GE(gaps.size(), 8u);
    EXPECT_EQ(std::vector<int64_t>(gaps.begin(), gaps.begin() + 8),
              (std::vector<int64_t>{5, 10, 20, 40, 80, 160, 300, 300}));
    EXPECT_EQ(Count(EventKind::kRouterLost), 1);
    EXPECT_EQ(Count(EventKind::kRouterFound), 0);

    // Once it answers, it is found, and a later loss starts again at 5 s.
    router_.down = false;
    router_.foundWhileDown = false;
    RunFor(300);
    EXPECT_FALSE(engine_->RouterLost());
    EXPECT_EQ(Count(EventKind::kRouterFound), 1);
    EXPECT_TRUE(RouterPoints(8000, kHere));
    router_.down = true;
    router_.rediscoveries.clear();
    int64_t secondLoss = now_;
    RunFor(70);
    ASSERT_FALSE(router_.rediscoveries.empty());
    EXPECT_LE(router_.rediscoveries[0] - secondLoss, 65000);
}

// With nothing held, a router that does not answer the first open is not
// said to be searched for: there is nothing to make again.
TEST_F(KeepingEngineTest, AFirstOpenWithNoRouterSaysOnlyThatItFailed) {
    Start();
    router_.down = true;
    MapResult first;
    portmap::MappingId id = engine_->Open(Request(8000), false, &first);
    EXPECT_EQ(first.status, MapStatus::kRouterLost);
    EXPECT_FALSE(engine_->Holds(id));
    EXPECT_EQ(Kinds(), std::vector<EventKind>{EventKind::kOpenFailed});
    router_.down = false;
    RunFor(30);
    EXPECT_EQ(Kinds(), std::vector<EventKind>{EventKind::kOpenFailed}) << "no loss said, no find";
    engine_->Open(Request(8001), false);
    EXPECT_EQ(Kinds(), (std::vector<EventKind>{EventKind::kOpenFailed, EventKind::kOpened}));
    EXPECT_TRUE(engine_->Stop().empty());
}

}  // namespace
