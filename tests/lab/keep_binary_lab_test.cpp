// The built program's /keep run without a display in the lab's client
// namespace, as a systemd user unit runs it: the mapping comes back after
// miniupnpd restarts with no mappings on another HTTP port, a finite lease
// is renewed before miniupnpd lets it run out, and SIGTERM deletes the
// mapping and ends with 1; with IPv6 in the lab, a 30 s pinhole is updated
// before it lapses and lets the internet in while the run lasts, and SIGTERM
// deletes it with the mapping. Each run's settings (a short check interval)
// lie in sluice.ini beside the copied program.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "tests/foundation/scratch_folder.h"
#include "tests/lab/ipv6_lab_probes.h"
#include "tests/support/background_run.h"
#include "tests/support/lab_router.h"
#include "tests/support/poll_until.h"
#include "tests/support/routed_lab.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMovedPort = 2870;
constexpr int kCheckSeconds = 10;

std::string RouterList(int port) {
    return lab::RunInClient("upnpc -u http://10.77.0.1:" + std::to_string(port) +
                            "/rootDesc.xml -l")
        .output;
}

// The remaining lease of the TCP mapping of port to the client, from upnpc's
// " 0 TCP  9400->10.77.0.2:9400  'Lab9400T' '' 117"; -1 when it is not there.
int MappedLease(const std::string& list, int port) {
    std::istringstream lines(list);
    std::string mapping = std::to_string(port) + "->10.77.0.2:" + std::to_string(port) + " ";
    for (std::string line; std::getline(lines, line);) {
        if (line.find(" TCP ") == std::string::npos || line.find(mapping) == std::string::npos)
            continue;
        size_t last = line.find_last_of(' ');
        return std::atoi(line.c_str() + last + 1);
    }
    return -1;
}

class KeepBinaryLabTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(lab::EnterRoutedLab());
        ASSERT_NE("", lab::CopyProgram(SLUICE_BINARY, scratch_.Path(), "sluice"));
    }
    void TearDown() override { EXPECT_TRUE(lab::LeaveRoutedLab()); }

    // Runs "sluice /keep <port> TCP <port> 10.77.0.2 Lab" with these settings
    // (and more lines of [設定]), no display and no terminal; its output goes
    // to output.txt.
    void StartKeep(int port, int leaseSeconds, const std::string& more = "") {
        // The literal is code page 932, as the settings file is.
        scratch_.Write("sluice.ini", "[設定]\r\nKeepCheck=" + std::to_string(kCheckSeconds) +
                                         "\r\nKeepLease=" + std::to_string(leaseSeconds) + "\r\n" +
                                         more);
        std::string p = std::to_string(port);
        ASSERT_TRUE(
            run_.Start(scratch_.Path(), "sluice", "/keep " + p + " TCP " + p + " 10.77.0.2 Lab"));
    }
    // Polls the router on routerPort until the mapping's lease satisfies
    // wanted, for at most seconds; the last lease seen (-1: no mapping).
    template <typename Wanted>
    int WaitForLease(int routerPort, int port, double seconds, Wanted wanted) {
        int lease = -1;
        PollUntil(static_cast<int>(seconds * 1000), [&] {
            lease = MappedLease(RouterList(routerPort), port);
            return wanted(lease);
        });
        return lease;
    }
    int Terminate() { return run_.Terminate(); }
    std::string Output() const { return run_.Output(); }
    // Waits up to seconds for the output to hold text.
    bool OutputShows(const std::string& text, int seconds) const {
        return run_.WaitForOutput(text, seconds * 1000);
    }

    ScratchFolder scratch_;
    BackgroundRun run_;
};

TEST_F(KeepBinaryLabTest, MappingComesBackAfterARestartOnAnotherPortAndSigtermDeletesIt) {
    StartKeep(9400, 3600);
    int lease = WaitForLease(lab::kUpnpPort, 9400, 30, [](int l) { return l > 0; });
    ASSERT_GT(lease, 3000) << Output() << lab::RouterLog();

    std::string error;
    ASSERT_TRUE(lab::RestartOnPort("v1", kMovedPort, &error)) << error;
    ASSERT_EQ(-1, MappedLease(RouterList(kMovedPort), 9400)) << "the restart kept the mapping";
    // Back at one of the next checks: the bound only keeps a run that never
    // comes back from hanging, and stays far below the lease.
    lease = WaitForLease(kMovedPort, 9400, 6 * kCheckSeconds, [](int l) { return l > 0; });
    EXPECT_GT(lease, 0) << Output() << lab::RouterLog();
    EXPECT_NE(std::string::npos, Output().find(u8"ルーターが見つかりました")) << Output();

    EXPECT_EQ(1, Terminate()) << Output();
    EXPECT_EQ(-1, MappedLease(RouterList(kMovedPort), 9400)) << Output();
    EXPECT_NE(std::string::npos, Output().find(u8"ルーターのポートを閉じました(Port=9400/TCP)"))
        << Output();
}

// The shortest lease the settings take (120 s) is renewed between 60 and
// 75 s: the lease miniupnpd reports goes back up before it runs out.
TEST_F(KeepBinaryLabTest, FiniteLeaseIsRenewedBeforeItRunsOut) {
    StartKeep(9500, 120);
    int first = WaitForLease(lab::kUpnpPort, 9500, 30, [](int l) { return l > 0; });
    ASSERT_GT(first, 100) << Output() << lab::RouterLog();
    // Down below 60 s left would mean no renewal came at 1/2 to 5/8.
    int seen = first;
    int renewed = WaitForLease(lab::kUpnpPort, 9500, 80, [&seen](int l) {
        if (l < 0 || l > seen) return true;
        seen = l;
        return false;
    });
    EXPECT_GT(renewed, seen) << Output() << lab::RouterLog();
    EXPECT_GE(seen, 40) << "renewed too late";
    EXPECT_LE(seen, 65) << "renewed too early";
    // The line follows the router's answer, which may come after its list
    // shows the new lease.
    EXPECT_TRUE(OutputShows(u8"リースを更新しました(Port=9500/TCP", 30)) << Output();
    EXPECT_EQ(1, Terminate()) << Output();
    EXPECT_EQ(-1, MappedLease(RouterList(lab::kUpnpPort), 9500));
}

// With IPv6 on (the default of /keep) and a 30 s pinhole lease, the pinhole
// is still in the chain and lets the internet in well past its first lease,
// since it was updated; SIGTERM deletes it and the IPv4 mapping.
TEST_F(KeepBinaryLabTest, Ipv6PinholeIsUpdatedBeyondItsLeaseAndSigtermDeletesBoth) {
    std::string error;
    ASSERT_TRUE(lab::Restart("v2", &error)) << error;
    ASSERT_TRUE(lab::EnableIpv6(&error)) << error;
    lab::Ipv6Server server(8000);
    ASSERT_TRUE(server.Listening());
    EXPECT_FALSE(lab::InternetReaches(8000));

    StartKeep(8000, 3600, "PinholeLease=30\r\n");
    ASSERT_TRUE(
        OutputShows(u8"IPv6: ルーターのポートを開放しました(Port=8000/TCP, "
                    u8"LAN=[2001:db8:77::2]:8000, リース=30秒)",
                    30))
        << Output() << lab::RouterLog();
    Clock::time_point opened = Clock::now();
    EXPECT_TRUE(lab::HasPinhole(8000)) << lab::PinholeChain();
    EXPECT_NE(std::string::npos, lab::PinholeChain().find(lab::kClientInRule));
    EXPECT_GT(MappedLease(RouterList(lab::kUpnpPort), 8000), 3000) << Output();
    EXPECT_NE(std::string::npos,
              Output().find(u8"IPv4: ルーターのポートを開放しました(Port=8000/TCP"))
        << Output();
    EXPECT_TRUE(lab::InternetReaches(8000));

    // Renewed between 15 and 19 s; an unrenewed pinhole leaves the chain
    // within about 45 s (see pinhole_keep_lab_test.cpp).
    EXPECT_TRUE(OutputShows(u8"IPv6: ルーターのポートのリースを更新しました(Port=8000/TCP", 30))
        << Output();
    std::this_thread::sleep_until(opened + std::chrono::seconds(55));  // span: past the lease
    EXPECT_TRUE(lab::HasPinhole(8000)) << Output() << lab::PinholeChain();
    EXPECT_TRUE(lab::InternetReaches(8000)) << Output();

    EXPECT_EQ(1, Terminate()) << Output();
    EXPECT_FALSE(lab::HasAnyPinhole()) << lab::PinholeChain();
    EXPECT_FALSE(lab::InternetReaches(8000));
    EXPECT_EQ(-1, MappedLease(RouterList(lab::kUpnpPort), 8000)) << Output();
    EXPECT_NE(std::string::npos,
              Output().find(u8"IPv4: ルーターのポートを閉じました(Port=8000/TCP)"))
        << Output();
    EXPECT_NE(std::string::npos,
              Output().find(u8"IPv6: ルーターのポートを閉じました(Port=8000/TCP)"))
        << Output();
    EXPECT_FALSE(std::filesystem::exists(scratch_.PathOf("sluice-openings.txt")));
}

}  // namespace
