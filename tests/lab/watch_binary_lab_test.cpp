// The built program watching a server program, run without a display in the
// lab's client namespace the way a systemd user unit or a terminal on a
// headless machine runs it: started in the server's folder, it opens the
// server's ports on miniupnpd, starts the server and closes the ports when
// the server ends or when it is asked to end; with IPv6 in the lab, a
// pinhole for the client's global address too. The program and its
// definition file are copied into a scratch folder that is also the server's
// folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "tests/foundation/scratch_folder.h"
#include "tests/lab/ipv6_lab_probes.h"
#include "tests/support/lab_router.h"

extern char** environ;

namespace {

constexpr char kRouterDescription[] = "http://10.77.0.1:2869/rootDesc.xml";

// A server: it notes each start in started.log and runs while "running" is
// there.
const char kServerScript[] =
    "#!/bin/sh\n"
    "echo started >> started.log\n"
    "while [ -e running ]; do sleep 0.2; done\n";

std::string RouterList() {
    return lab::RunInClient(std::string("upnpc -u ") + kRouterDescription + " -l").output;
}

// The list of a router that serves HTTP on another port.
std::string RouterListOn(int port) {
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

class WatchBinaryLabTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(lab::Restart("v1", &error)) << error;
        lab::CommandResult route = lab::RouteClientThroughRouter();
        ASSERT_EQ(0, route.status) << route.output;
        std::filesystem::copy_file(SLUICE_BINARY, scratch_.PathOf("sluice"));
        scratch_.Write("srv-lab-3f9a.sh", kServerScript);
        std::filesystem::permissions(scratch_.PathOf("srv-lab-3f9a.sh"),
                                     std::filesystem::perms::owner_all);
        scratch_.Write("running", "");
    }
    void TearDown() override {
        std::filesystem::remove(scratch_.PathOf("running"));
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        lab::CommandResult restored = lab::RestoreClientRoute();
        EXPECT_EQ(0, restored.status) << restored.output;
    }

    // Starts the program in the scratch folder with no display and no
    // terminal; its output goes to output.txt.
    void StartSluice() {
        std::string command = "cd " + scratch_.Path() +
                              " && exec env -u DISPLAY -u WAYLAND_DISPLAY ./sluice </dev/null "
                              ">output.txt 2>&1";
        char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), command.data(), nullptr};
        ASSERT_EQ(0, posix_spawn(&pid_, "/bin/sh", nullptr, nullptr, argv, environ));
    }
    // The program's exit code once it has ended (at most 90 s), else -1.
    int WaitForExit() {
        for (int i = 0; i < 900; ++i) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return -1;
    }
    // Waits (at most 60 s) until the router maps both ports, or the program ended.
    std::string WaitForMappings(const char* port) {
        std::string list;
        for (int i = 0; i < 120; ++i) {
            list = RouterList();
            if (Mapped(list, "TCP", port) && Mapped(list, "UDP", port)) break;
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        return list;
    }
    std::string Output() const { return scratch_.Read("output.txt"); }

    ScratchFolder scratch_;
    pid_t pid_ = -1;
};

TEST_F(WatchBinaryLabTest, OpensBothPortsStartsOnceAndClosesWhenTheServerEnds) {
    scratch_.Write("sluice.def",
                   "# the lab's server\n"
                   "srv-lab-3f9a.sh\t\tsrv-lab-3f9a\t9100\tfix\tTCP\tLab\n"
                   "srv-lab-3f9a.sh\t\tsrv-lab-3f9a\t9100\tfix\tUDP\tLab\n");
    StartSluice();
    std::string list = WaitForMappings("9100");
    EXPECT_TRUE(Mapped(list, "TCP", "9100") && Mapped(list, "UDP", "9100"))
        << list << Output() << lab::RouterLog();
    EXPECT_EQ("started\n", scratch_.Read("started.log"));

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
    StartSluice();
    std::string list = WaitForMappings("9200");
    ASSERT_TRUE(Mapped(list, "TCP", "9200") && Mapped(list, "UDP", "9200")) << list << Output();

    ASSERT_EQ(0, kill(pid_, SIGTERM));
    EXPECT_EQ(0, WaitForExit()) << Output();
    list = RouterList();
    EXPECT_FALSE(Mapped(list, "TCP", "9200")) << list;
    EXPECT_FALSE(Mapped(list, "UDP", "9200")) << list;
}

// The program exists but is no executable: its port is opened, the failure to
// start is reported on standard error, and the first tick closes the port.
TEST_F(WatchBinaryLabTest, ProgramThatCannotStartHasItsPortClosedAtTheFirstTick) {
    scratch_.Write("not-executable-srv", "plain text\n");
    scratch_.Write("sluice.def", "not-executable-srv\t\tnot-executable-srv-77e1\t9300\tfix\tTCP\n");
    StartSluice();
    EXPECT_EQ(0, WaitForExit()) << Output();
    EXPECT_NE(std::string::npos, Output().find(u8"サーバーアプリケーションを起動できませんでした"))
        << Output();
    EXPECT_NE(std::string::npos, lab::RouterLog().find("9300")) << lab::RouterLog();
    EXPECT_FALSE(Mapped(RouterList(), "TCP", "9300"));
}

// With a short check interval in sluice.ini, the watched server's port is
// back within two checks after miniupnpd restarts with no mappings on another
// HTTP port; the headless watch tells it on standard error.
TEST_F(WatchBinaryLabTest, PortComesBackAfterARouterRestartOnAnotherPort) {
    // The literal is code page 932, as the settings file is.
    scratch_.Write("sluice.ini", "[設定]\r\nKeepCheck=10\r\n");
    scratch_.Write("sluice.def", "srv-lab-3f9a.sh\t\tsrv-lab-3f9a\t9600\tfix\tTCP\tLab\n");
    StartSluice();
    std::string list;
    for (int i = 0; i < 60 && !Mapped(list, "TCP", "9600"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        list = RouterList();
    }
    ASSERT_TRUE(Mapped(list, "TCP", "9600")) << list << Output();

    std::string error;
    ASSERT_TRUE(lab::RestartOnPort("v1", 2870, &error)) << error;
    auto restarted = std::chrono::steady_clock::now();
    list = RouterListOn(2870);
    for (int i = 0; i < 50 && !Mapped(list, "TCP", "9600"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        list = RouterListOn(2870);
    }
    double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - restarted).count();
    EXPECT_TRUE(Mapped(list, "TCP", "9600")) << list << Output() << lab::RouterLog();
    EXPECT_LE(took, 21) << Output();

    std::filesystem::remove(scratch_.PathOf("running"));
    EXPECT_EQ(0, WaitForExit()) << Output();
    EXPECT_FALSE(Mapped(RouterListOn(2870), "TCP", "9600")) << Output();
    for (const char* event :
         {u8"サーバーアプリケーションを起動しました", u8"ルーターのポートを開放しました",
          u8"ルーターから消えたポートを開放し直しました",
          u8"サーバーアプリケーションが終了しました", u8"ルーターのポートを閉じました"}) {
        EXPECT_NE(std::string::npos, Output().find(event)) << event << "\n" << Output();
    }
    ASSERT_TRUE(lab::Restart("v1", &error)) << error;  // back on the usual port
}

// A start script that hands over to another program, or that leaves a child
// running and ends, is no longer found by its name; the watch still keeps
// the port open until the last process of the script's group ends.
TEST_F(WatchBinaryLabTest, ServerThatHandsOverOrForksKeepsItsPortUntilItsGroupEnds) {
    const char* const scripts[] = {
        "#!/bin/sh\nexec sh -c 'while [ -e running ]; do sleep 0.2; done'\n",
        "#!/bin/sh\n( while [ -e running ]; do sleep 0.2; done ) &\nexit 0\n",
    };
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        scratch_.Write("srv-lab-3f9a.sh", script);
        scratch_.Write("running", "");
        scratch_.Write("sluice.def", "srv-lab-3f9a.sh\t\tsrv-lab-3f9a\t9700\tfix\tTCP\tLab\n");
        StartSluice();
        std::string list;
        for (int i = 0; i < 60 && !Mapped(list, "TCP", "9700"); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            list = RouterList();
        }
        ASSERT_TRUE(Mapped(list, "TCP", "9700")) << list << Output();
        // Past the first tick (3 s and 100 ms after the start) and one more.
        std::this_thread::sleep_for(std::chrono::seconds(14));
        int status = 0;
        ASSERT_EQ(0, waitpid(pid_, &status, WNOHANG)) << "ended early:\n" << Output();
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
    StartSluice();
    bool opened = false;
    for (int i = 0; i < 60 && !opened; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        opened = lab::HasPinhole(9800) && Mapped(RouterList(), "TCP", "9800");
    }
    ASSERT_TRUE(opened) << Output() << lab::PinholeChain() << lab::RouterLog();
    EXPECT_NE(std::string::npos, lab::PinholeChain().find(lab::kClientInRule));
    EXPECT_NE(std::string::npos,
              Output().find(u8"IPv6: ルーターのポートを開放しました(Port=9800/TCP, "
                            u8"LAN=[2001:db8:77::2]:9800"))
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
