// The built program watching a server program, run without a display in the
// lab's client namespace the way a systemd user unit or a terminal on a
// headless machine runs it: started in the server's folder, it opens the
// server's ports on miniupnpd, starts the server and closes the ports when
// the server ends or when it is asked to end; with IPv6 in the lab, a
// pinhole for the client's global address too. The program and its
// definition file are copied into a scratch folder that is also the server's
// folder. The program runs through the shared background run; every wait
// looks for what it does (the router's list, its output, its end) within a
// bound.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <sstream>
#include <string>

#include "tests/foundation/scratch_folder.h"
#include "tests/lab/ipv6_lab_probes.h"
#include "tests/support/background_run.h"
#include "tests/support/lab_router.h"
#include "tests/support/poll_until.h"
#include "tests/support/routed_lab.h"

namespace {

constexpr int kMovedPort = 2870;
// The longest wait for the watch to open its ports, and to end once its
// server has ended (closing each port may take tries a second apart).
constexpr int kOpenWaitSeconds = 60;
constexpr int kEndWaitMs = 90000;

// A server: it notes each start in started.log and runs while "running" is
// there.
const char kServerScript[] =
    "#!/bin/sh\n"
    "echo started >> started.log\n"
    "while [ -e running ]; do sleep 0.2; done\n";  // span: runs while the file is there

// The mappings of the router that serves HTTP on port.
std::string RouterList(int port = lab::kUpnpPort) {
    return lab::RunInClient("upnpc -u http://10.77.0.1:" + std::to_string(port) +
                            "/rootDesc.xml -l")
        .output;
}

// upnpc lists a mapping as " 0 UDP  9200->10.77.0.2:9200  'Sluice9200U' ...".
bool Mapped(const std::string& list, const char* protocol, const char* port) {
    std::istringstream lines(list);
    std::string mapping = std::string(port) + "->10.77.0.2:" + port + " ";
    for (std::string line; std::getline(lines, line);) {
        if (line.find(std::string(" ") + protocol + " ") != std::string::npos &&
            line.find(mapping) != std::string::npos)
            return true;
    }
    return false;
}

// Whether a line of router 1's log names the action and the port.
bool LogNames(const std::string& action, const std::string& port) {
    std::istringstream lines(lab::RouterLog());
    for (std::string line; std::getline(lines, line);) {
        if (line.find(action) != std::string::npos && line.find(" " + port) != std::string::npos)
            return true;
    }
    return false;
}

class WatchBinaryLabTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(lab::EnterRoutedLab());
        ASSERT_NE("", lab::CopyProgram(SLUICE_BINARY, scratch_.Path(), "sluice"));
        scratch_.Write("srv-lab-3f9a.sh", kServerScript);
        std::filesystem::permissions(scratch_.PathOf("srv-lab-3f9a.sh"),
                                     std::filesystem::perms::owner_all);
        scratch_.Write("running", "");
    }
    void TearDown() override {
        std::filesystem::remove(scratch_.PathOf("running"));
        EXPECT_TRUE(lab::LeaveRoutedLab());
    }

    // Starts the program in the scratch folder with no switch, no display
    // and no terminal; its output goes to output.txt.
    void StartWatch() { ASSERT_TRUE(run_.Start(scratch_.Path(), "sluice", "")); }
    // Waits until done holds, for at most seconds or until the program has
    // ended; its last answer.
    template <typename Done>
    bool WaitWhileRunning(int seconds, Done done) {
        bool held = false;
        PollUntil(seconds * 1000, [&] {
            held = done();
            return held || run_.Ended();
        });
        return held || done();
    }
    // The router's list (on routerPort) once port is mapped for each of the
    // protocols, or the last list read when that did not happen in time.
    std::string WaitForMappings(const char* port, std::initializer_list<const char*> protocols,
                                int seconds = kOpenWaitSeconds, int routerPort = lab::kUpnpPort) {
        std::string list;
        WaitWhileRunning(seconds, [&] {
            list = RouterList(routerPort);
            for (const char* protocol : protocols) {
                if (!Mapped(list, protocol, port)) return false;
            }
            return true;
        });
        return list;
    }
    // The program's exit code once it has ended, else -1.
    int WaitForExit() { return run_.WaitForExit(kEndWaitMs); }
    std::string Output() const { return run_.Output(); }

    ScratchFolder scratch_;
    BackgroundRun run_;
};

TEST_F(WatchBinaryLabTest, OpensBothPortsStartsOnceAndClosesWhenTheServerEnds) {
    scratch_.Write("sluice.def",
                   "# the lab's server\n"
                   "srv-lab-3f9a.sh\t\tsrv-lab-3f9a\t9100\tfix\tTCP\tLab\n"
                   "srv-lab-3f9a.sh\t\tsrv-lab-3f9a\t9100\tfix\tUDP\tLab\n");
    StartWatch();
    std::string list = WaitForMappings("9100", {"TCP", "UDP"});
    EXPECT_TRUE(Mapped(list, "TCP", "9100") && Mapped(list, "UDP", "9100"))
        << list << Output() << lab::RouterLog();
    // The server notes its start itself, a moment after the watch started it.
    EXPECT_TRUE(WaitWhileRunning(30, [this] { return !scratch_.Read("started.log").empty(); }))
        << Output();

    std::filesystem::remove(scratch_.PathOf("running"));
    EXPECT_EQ(0, WaitForExit()) << Output();
    list = RouterList();
    EXPECT_FALSE(Mapped(list, "TCP", "9100")) << list;
    EXPECT_FALSE(Mapped(list, "UDP", "9100")) << list;
    EXPECT_EQ("started\n", scratch_.Read("started.log"));
}

TEST_F(WatchBinaryLabTest, TerminationSignalDeletesTheMappingsBeforeTheEnd) {
    scratch_.Write("sluice.def",
                   "srv-lab-3f9a.sh\t\tsrv-lab-3f9a\t9200\tfix\tTCP\n"
                   "srv-lab-3f9a.sh\t\tsrv-lab-3f9a\t9200\tfix\tUDP\n");
    StartWatch();
    std::string list = WaitForMappings("9200", {"TCP", "UDP"});
    ASSERT_TRUE(Mapped(list, "TCP", "9200") && Mapped(list, "UDP", "9200")) << list << Output();

    EXPECT_EQ(0, run_.Terminate()) << Output();
    list = RouterList();
    EXPECT_FALSE(Mapped(list, "TCP", "9200")) << list;
    EXPECT_FALSE(Mapped(list, "UDP", "9200")) << list;
}

// The program exists but is no executable: its port is opened, the failure to
// start is reported on standard error, and the first tick closes the port.
TEST_F(WatchBinaryLabTest, ProgramThatCannotStartHasItsPortClosedAtTheFirstTick) {
    scratch_.Write("not-executable-srv", "plain text\n");
    scratch_.Write("sluice.def", "not-executable-srv\t\tnot-executable-srv-77e1\t9300\tfix\tTCP\n");
    StartWatch();
    EXPECT_EQ(0, WaitForExit()) << Output();
    EXPECT_NE(std::string::npos, Output().find(u8"サーバーアプリケーションを起動できませんでした"))
        << Output();
    // Opened, then closed: the router was asked for both.
    EXPECT_TRUE(LogNames("AddPortMapping", "9300")) << lab::RouterLog();
    EXPECT_TRUE(LogNames("DeletePortMapping", "9300")) << lab::RouterLog();
    EXPECT_FALSE(Mapped(RouterList(), "TCP", "9300"));
}

// With a short check interval in sluice.ini, the watched server's port is
// back within two checks after miniupnpd restarts with no mappings on another
// HTTP port; the headless watch tells it on standard error.
TEST_F(WatchBinaryLabTest, PortComesBackAfterARouterRestartOnAnotherPort) {
    // The literal is code page 932, as the settings file is.
    scratch_.Write("sluice.ini", "[設定]\r\nKeepCheck=10\r\n");
    scratch_.Write("sluice.def", "srv-lab-3f9a.sh\t\tsrv-lab-3f9a\t9600\tfix\tTCP\tLab\n");
    StartWatch();
    std::string list = WaitForMappings("9600", {"TCP"});
    ASSERT_TRUE(Mapped(list, "TCP", "9600")) << list << Output();

    std::string error;
    ASSERT_TRUE(lab::RestartOnPort("v1", kMovedPort, &error)) << error;
    // Back at one of the next checks: the bound only keeps a watch that
    // never comes back from hanging, and stays far below the lease.
    list = WaitForMappings("9600", {"TCP"}, 60, kMovedPort);  // six checks
    EXPECT_TRUE(Mapped(list, "TCP", "9600")) << list << Output() << lab::RouterLog();

    std::filesystem::remove(scratch_.PathOf("running"));
    EXPECT_EQ(0, WaitForExit()) << Output();
    EXPECT_FALSE(Mapped(RouterList(kMovedPort), "TCP", "9600")) << Output();
    for (const char* event :
         {u8"サーバーアプリケーションを起動しました", u8"ルーターのポートを開放しました",
          u8"ルーターから消えたポートを開放し直しました",
          u8"サーバーアプリケーションが終了しました", u8"ルーターのポートを閉じました"}) {
        EXPECT_NE(std::string::npos, Output().find(event)) << event << "\n" << Output();
    }
}

// A start script that hands over to another program, or that leaves a child
// running and ends, is no longer found by its name; the watch still keeps
// the port open until the last process of the script's group ends.
TEST_F(WatchBinaryLabTest, ServerThatHandsOverOrForksKeepsItsPortUntilItsGroupEnds) {
    // span: each server runs while the file is there
    const char* const scripts[] = {
        "#!/bin/sh\nexec sh -c 'while [ -e running ]; do sleep 0.2; done'\n",
        "#!/bin/sh\n( while [ -e running ]; do sleep 0.2; done ) &\nexit 0\n",
    };
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        scratch_.Write("srv-lab-3f9a.sh", script);
        scratch_.Write("running", "");
        scratch_.Write("sluice.def", "srv-lab-3f9a.sh\t\tsrv-lab-3f9a\t9700\tfix\tTCP\tLab\n");
        StartWatch();
        std::string list = WaitForMappings("9700", {"TCP"});
        ASSERT_TRUE(Mapped(list, "TCP", "9700")) << list << Output();
        // The server is started after its port is open; the first tick comes
        // 3 s and 100 ms after that, the next 10 s later. Past both, the
        // watch still runs: the span of those ticks is the behaviour.
        ASSERT_TRUE(run_.WaitForOutput(u8"サーバーアプリケーションを起動しました", 30000))
            << Output();
        ASSERT_EQ(-1, run_.WaitForExit(14000)) << "ended early:\n" << Output();  // span: two ticks
        EXPECT_TRUE(Mapped(RouterList(), "TCP", "9700")) << Output();

        std::filesystem::remove(scratch_.PathOf("running"));
        EXPECT_EQ(0, WaitForExit()) << Output();
        EXPECT_FALSE(Mapped(RouterList(), "TCP", "9700")) << Output();
    }
}

// With IPv6 in the lab (and 設定/IPv6 at its default, on for the watch), the
// server's port is also a pinhole in the router's chain while it runs, and
// both are gone once it has ended.
TEST_F(WatchBinaryLabTest, ServerPortIsAPinholeTooWhileItRuns) {
    std::string error;
    ASSERT_TRUE(lab::Restart("v2", &error)) << error;
    ASSERT_TRUE(lab::EnableIpv6(&error)) << error;
    scratch_.Write("sluice.def", "srv-lab-3f9a.sh\t\tsrv-lab-3f9a\t9800\tfix\tTCP\tLab\n");
    StartWatch();
    bool opened = WaitWhileRunning(kOpenWaitSeconds, [] {
        return lab::HasPinhole(9800) && Mapped(RouterList(), "TCP", "9800");
    });
    ASSERT_TRUE(opened) << Output() << lab::PinholeChain() << lab::RouterLog();
    EXPECT_NE(std::string::npos, lab::PinholeChain().find(lab::kClientInRule));
    // The line follows the router's answer, which may come after the chain
    // already holds the pinhole.
    EXPECT_TRUE(
        run_.WaitForOutput(u8"IPv6: ルーターのポートを開放しました(Port=9800/TCP, "
                           u8"LAN=[2001:db8:77::2]:9800",
                           30000))
        << Output();

    std::filesystem::remove(scratch_.PathOf("running"));
    EXPECT_EQ(0, WaitForExit()) << Output();
    EXPECT_FALSE(lab::HasAnyPinhole()) << lab::PinholeChain();
    EXPECT_FALSE(Mapped(RouterList(), "TCP", "9800")) << Output();
    EXPECT_NE(std::string::npos,
              Output().find(u8"IPv6: ルーターのポートを閉じました(Port=9800/TCP)"))
        << Output();
}

}  // namespace
