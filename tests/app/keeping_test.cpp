// The program's keeping of ports: its settings as the settings file gives
// them, and its timer, which never runs the engine inside a router command.
#include "app/keeping/keeping.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/commands/router_command.h"
#include "app/settings_keys.h"
#include "tests/app/app_test_base.h"
#include "tests/console/fake_clock.h"

namespace {

class KeepingTest : public AppTest {};

TEST_F(KeepingTest, SettingsFallBackToTheirDefaults) {
    struct Row {
        const char* lease;
        const char* check;
        int wantLease;
        int wantCheck;
    };
    const std::vector<Row> rows = {
        {"", "", 3600, 60},
        {"0", "10", 0, 10},
        {"604800", "3600", 604800, 3600},
        {"20", "5", 3600, 60},
        {"abc", "1m", 3600, 60},
        {"99999999999", "-99999999999", 3600, 60},
        {"120", "3601", 120, 60},
    };
    for (const Row& row : rows) {
        glb_Settings.Set(key::kKeepLease, row.lease);
        glb_Settings.Set(key::kKeepCheck, row.check);
        keep::KeepSettings settings = ReadKeepSettings();
        EXPECT_EQ(row.wantLease, settings.leaseSeconds) << row.lease;
        EXPECT_EQ(row.wantCheck, settings.checkSeconds) << row.check;
    }
}

// 設定/PinholeLease takes 30-86400 s; without it, or out of range, the
// IPv4 lease as far as a pinhole can last.
TEST_F(KeepingTest, PinholeLeaseFollowsTheKeepLeaseUnlessSet) {
    struct Row {
        const char* setting;
        int keepLease;
        int want;
    };
    const std::vector<Row> rows = {
        {"", 3600, 3600},          {"", 0, 86400},      {"", 604800, 86400},
        {"30", 3600, 30},          {"86400", 0, 86400}, {"29", 3600, 3600},
        {"86401", 120, 120},       {"1h", 3600, 3600},  {"-5", 0, 86400},
        {"99999999999", 600, 600},
    };
    for (const Row& row : rows) {
        glb_Settings.Set(key::kPinholeLease, row.setting);
        EXPECT_EQ(row.want, ReadPinholeLease(row.keepLease)) << row.setting << " " << row.keepLease;
    }
}

// A tick that finds a router command running sends nothing and comes back
// a moment later; the next one does the due work.
TEST_F(KeepingTest, TickWaitsWhileARouterCommandRuns) {
    FakeClock clock;
    AimAtFakeRouter();
    glb_Settings.Set(key::kKeepCheck, "10");
    StartKeeping(ui_, 0);
    portmap::MappingRequest request;
    request.protocol = "TCP";
    request.externalPort = 8000;
    request.lanAddress = "192.168.0.10";
    request.lanPort = 8000;
    Keeper().Open(request, false);
    size_t sent = igd_->ActionRequests().size();
    FakeClock::Advance(10100);  // the check is due
    {
        RouterCommandScope running(ui_);
        KeepingTick(ui_);
    }
    EXPECT_EQ(sent, igd_->ActionRequests().size());
    EXPECT_EQ((std::pair<int, int>{kTimerKeep, 1000}), ui_.startedTimers.back());
    KeepingTick(ui_);
    EXPECT_EQ(sent + 1, igd_->ActionRequests().size()) << "the check";
    EXPECT_EQ(kTimerKeep, ui_.startedTimers.back().first);
    EXPECT_LE(ui_.startedTimers.back().second, 10000);
    EXPECT_EQ("", StopKeeping(ui_));
    EXPECT_FALSE(Keeping());
}

}  // namespace
