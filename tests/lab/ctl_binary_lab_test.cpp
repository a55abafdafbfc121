// The built sluicectl, run in the lab's client namespace the way a shell
// script or a systemd unit runs it, against miniupnpd: its exit codes, its
// lines and its JSON (read back with the JSON library), checked against the
// router's own list read with upnpc. The program is copied into a scratch
// folder first, so the settings and the test-server list it reads are those
// written there, named as the program sluice names them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "tests/foundation/scratch_folder.h"
#include "tests/lab/testserver_process.h"
#include "tests/support/background_run.h"
#include "tests/support/lab_router.h"
#include "tests/support/poll_until.h"
#include "tests/support/routed_lab.h"

namespace {

constexpr char kRouterDescription[] = "http://10.77.0.1:2869/rootDesc.xml";

std::string RouterList() {
    return lab::RunInClient(std::string("upnpc -u ") + kRouterDescription + " -l").output;
}

// The leases in sluicectl's lines are read back from the router, which may
// count a second off on a busy machine: "lease 3599 s" reads as asked.
std::string LeasesAsAsked(std::string text, int asked) {
    const std::string offByOne = "lease " + std::to_string(asked - 1) + " s";
    const std::string wanted = "lease " + std::to_string(asked) + " s";
    for (size_t at = text.find(offByOne); at != std::string::npos; at = text.find(offByOne, at))
        text.replace(at, offByOne.size(), wanted);
    return text;
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class CtlBinaryLabTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(lab::EnterRoutedLab());
        ASSERT_NE("", lab::CopyProgram(SLUICECTL_BINARY, scratch_.Path(), "sluicectl"));
    }
    void TearDown() override { EXPECT_TRUE(lab::LeaveRoutedLab()); }
    // Standard output only; standard error goes to err_.
    lab::CommandResult Run(const std::string& arguments) {
        std::string errFile = scratch_.PathOf("err.txt");
        lab::CommandResult run =
            lab::RunInClient(program_ + " " + arguments + " </dev/null 2>" + errFile);
        err_ = scratch_.Read("err.txt");
        return run;
    }
    // The whole standard output as one JSON document.
    nlohmann::json RunJson(const std::string& arguments) {
        lab::CommandResult run = Run(arguments);
        EXPECT_EQ(0, run.status) << run.output << err_;
        nlohmann::json parsed = nlohmann::json::parse(run.output, nullptr, false);
        EXPECT_FALSE(parsed.is_discarded()) << run.output;
        return parsed;
    }

    ScratchFolder scratch_;
    std::string program_ = scratch_.PathOf("sluicectl");
    std::string err_;
};

TEST_F(CtlBinaryLabTest, OpenListAndClose) {
    lab::CommandResult open = Run("open 8000/tcp 9000-9001/udp --lease 3600 --comment Web");
    EXPECT_EQ(0, open.status) << open.output << err_ << lab::RouterLog();
    EXPECT_EQ(
        "opened 8000/tcp  7.7.7.7:8000 -> 10.77.0.2:8000  lease 3600 s\n"
        "opened 9000/udp  7.7.7.7:9000 -> 10.77.0.2:9000  lease 3600 s\n"
        "opened 9001/udp  7.7.7.7:9001 -> 10.77.0.2:9001  lease 3600 s\n",
        LeasesAsAsked(open.output, 3600));
    EXPECT_EQ("", err_);
    std::string list = RouterList();
    for (const char* mapping :
         {"TCP  8000->10.77.0.2:8000  'Web8000T'", "UDP  9000->10.77.0.2:9000  'Web9000U'",
          "UDP  9001->10.77.0.2:9001  'Web9001U'"}) {
        EXPECT_TRUE(Has(list, mapping)) << mapping << "\n" << list;
    }

    nlohmann::json listed = RunJson("list --json");
    ASSERT_TRUE(listed.is_array()) << listed;
    ASSERT_EQ(3u, listed.size()) << listed;
    nlohmann::json tcp;
    for (const nlohmann::json& mapping : listed) {
        if (mapping["external_port"] == 8000) tcp = mapping;
    }
    ASSERT_TRUE(tcp.is_object()) << listed;
    EXPECT_EQ("tcp", tcp["protocol"]);
    EXPECT_EQ("7.7.7.7", tcp["external_address"]);
    EXPECT_EQ("10.77.0.2", tcp["internal_client"]);
    EXPECT_EQ(8000, tcp["internal_port"]);
    EXPECT_EQ(true, tcp["enabled"]);
    EXPECT_EQ("Web8000T", tcp["description"]);
    // The router counts the lease down.
    EXPECT_GT(tcp["lease_seconds"].get<int>(), 3500);
    EXPECT_LE(tcp["lease_seconds"].get<int>(), 3600);

    lab::CommandResult close = Run("close 8000/tcp 9000/udp");
    EXPECT_EQ(0, close.status) << close.output << err_;
    EXPECT_EQ("closed 8000/tcp\nclosed 9000/udp\n", close.output);
    list = RouterList();
    EXPECT_FALSE(Has(list, "8000->")) << list;
    EXPECT_FALSE(Has(list, "9000->")) << list;
    EXPECT_TRUE(Has(list, "9001->10.77.0.2:9001")) << list;
}

TEST_F(CtlBinaryLabTest, CloseAllLeavesOtherComputersMappings) {
    ASSERT_EQ(0, Run("open 8000-8001/tcp").status) << err_;
    lab::CommandResult other = lab::RunInClient(std::string("upnpc -u ") + kRouterDescription +
                                                " -e 'other host' -a 10.77.0.9 9000 9000 UDP");
    ASSERT_EQ(0, other.status) << other.output;

    nlohmann::json everything = RunJson("list --all --json");
    EXPECT_EQ(3u, everything.size()) << everything;
    // The count limits the router's entries read.
    nlohmann::json two = RunJson("list --all --json --count 2");
    EXPECT_EQ(2u, two.size()) << two;

    nlohmann::json closed = RunJson("close --all --json");
    ASSERT_EQ(2u, closed.size()) << closed;
    for (const nlohmann::json& mapping : closed) {
        EXPECT_EQ("10.77.0.2", mapping["internal_client"]) << mapping;
    }
    std::string list = RouterList();
    EXPECT_FALSE(Has(list, "->10.77.0.2:")) << list;
    EXPECT_TRUE(Has(list, "9000->10.77.0.9:9000")) << list;

    lab::CommandResult nothing = Run("list");
    EXPECT_EQ(0, nothing.status) << err_;
    EXPECT_EQ("", nothing.output);
}

TEST_F(CtlBinaryLabTest, RefusalEndsWithOneAndTheRoutersExplanation) {
    lab::CommandResult other = lab::RunInClient(std::string("upnpc -u ") + kRouterDescription +
                                                " -a 10.77.0.9 8200 8200 TCP");
    ASSERT_EQ(0, other.status) << other.output;

    lab::CommandResult refused = Run("open 8200/tcp");
    EXPECT_EQ(1, refused.status) << refused.output << err_;
    EXPECT_EQ("", refused.output);
    EXPECT_TRUE(Has(err_,
                    u8"UPnPエラー718 ConflictInMappingEntry: "
                    u8"このWANポートは別のコンピューター（別のLANアドレス）に割り当て済"
                    u8"みです。"))
        << err_;
    EXPECT_TRUE(Has(err_, "8200/TCP")) << err_;
    EXPECT_TRUE(Has(RouterList(), "8200->10.77.0.9:8200"));

    // Bad usage never reaches the router.
    lab::CommandResult usage = Run("open 8300/tcp 8301/sctp");
    EXPECT_EQ(2, usage.status) << err_;
    EXPECT_FALSE(Has(RouterList(), "8300->"));
}

TEST_F(CtlBinaryLabTest, NoRouterEndsWithThree) {
    // The settings of sluice name a router that does not exist; a file named
    // after sluicectl is never read.
    scratch_.Write("sluice.ini", "[設定]\r\nSIKIBETU=uuid:no-such-router\r\n");
    scratch_.Write("sluicectl.ini", "[設定]\r\nSIKIBETU=\r\n");
    lab::CommandResult open = Run("open 8000/tcp");
    EXPECT_EQ(3, open.status) << open.output << err_;
    EXPECT_EQ("", open.output);
    EXPECT_TRUE(Has(err_, u8"ルーターが見つかりません")) << err_;
    EXPECT_FALSE(Has(RouterList(), "8000->"));
    EXPECT_EQ(3, Run("list --json").status);
}

TEST_F(CtlBinaryLabTest, SuccessIsTrueToTheShell) {
    lab::CommandResult chained =
        lab::RunInClient(program_ + " open 8000/tcp --quiet && echo server started");
    EXPECT_EQ(0, chained.status) << chained.output;
    EXPECT_EQ("server started\n", chained.output);
    EXPECT_TRUE(Has(RouterList(), "8000->10.77.0.2:8000"));

    lab::CommandResult plain = lab::RunInClient(program_ + " open 8001/tcp && true");
    EXPECT_EQ(0, plain.status) << plain.output;
}

// keep holds the ports until SIGTERM, as systemd stops a unit, then deletes
// them and ends with 0.
TEST_F(CtlBinaryLabTest, KeepHoldsThePortsUntilStoppedThenClosesThem) {
    BackgroundRun keep;
    ASSERT_TRUE(keep.Start(scratch_.Path(), "sluicectl", "keep 8000/tcp 9000/udp --lease 120"));
    std::string list;
    EXPECT_TRUE(PollUntil("both mappings", 30000,
                          [&] {
                              list = RouterList();
                              return Has(list, "TCP  8000->10.77.0.2:8000  'Sluice8000T'") &&
                                     Has(list, "UDP  9000->10.77.0.2:9000  'Sluice9000U'");
                          }))
        << list << keep.Output();
    EXPECT_EQ(0, keep.Terminate()) << keep.EndState() << "\n" << keep.Output();
    EXPECT_TRUE(Has(LeasesAsAsked(keep.Output(), 120),
                    "opened 8000/tcp  7.7.7.7:8000 -> 10.77.0.2:8000  lease 120 s\n"))
        << keep.Output();
    list = RouterList();
    EXPECT_FALSE(Has(list, "->10.77.0.2:")) << list;
}

TEST_F(CtlBinaryLabTest, KeepEndsWithOneWhenTheFirstOpenIsRefused) {
    lab::CommandResult other = lab::RunInClient(std::string("upnpc -u ") + kRouterDescription +
                                                " -a 10.77.0.9 8200 8200 TCP");
    ASSERT_EQ(0, other.status) << other.output;

    lab::CommandResult refused = Run("keep 8100/tcp 8200/tcp");
    EXPECT_EQ(1, refused.status) << refused.output << err_;
    // The explanation names the computer that holds the port.
    EXPECT_TRUE(Has(err_, "8200/TCP, LAN=10.77.0.9")) << err_;
    // What it had opened before the refusal is deleted again.
    std::string list = RouterList();
    EXPECT_FALSE(Has(list, "8100->")) << list;
    EXPECT_TRUE(Has(list, "8200->10.77.0.9:8200")) << list;
}

// A second keep of a port that a running keep keeps is refused with 2,
// naming the first, and leaves its mapping alone; the first then closes it
// at its own stop.
TEST_F(CtlBinaryLabTest, ASecondKeeperIsRefusedAndNeverDeletesTheFirstsPort) {
    BackgroundRun first;
    ASSERT_TRUE(first.Start(scratch_.Path(), "sluicectl", "keep 8052/tcp --ipv4-only --lease 120"));
    pid_t firstPid = first.Pid();
    ASSERT_TRUE(PollUntil("the first keeper's mapping", 30000, [] {
        return Has(RouterList(), "8052->10.77.0.2:8052");
    })) << first.Output();

    // A second keeper that kept the port would run until stopped: the bound
    // ends the wait, and the test fails instead of hanging.
    std::filesystem::create_directory(scratch_.PathOf("second"));
    BackgroundRun second;
    ASSERT_TRUE(second.Start({scratch_.PathOf("second"),
                              program_,
                              {"keep", "8052/tcp", "--ipv4-only", "--lease", "120"},
                              nullptr}));
    EXPECT_EQ(2, second.WaitForExit(30000)) << second.EndState() << "\n" << second.Output();
    EXPECT_TRUE(Has(second.Output(), std::to_string(firstPid)))
        << "the refusal names the first keeper: " << second.Output();
    EXPECT_TRUE(Has(RouterList(), "8052->10.77.0.2:8052")) << "the first's mapping stays";

    EXPECT_EQ(0, first.Terminate()) << first.EndState() << "\n" << first.Output();
    EXPECT_FALSE(Has(RouterList(), "8052->")) << "the first closed its own port at its stop";
}

TEST_F(CtlBinaryLabTest, InfoNamesTheRouterAndBothAddresses) {
    nlohmann::json info = RunJson("info --json");
    EXPECT_EQ("10.77.0.1", info["router"]) << info;
    EXPECT_EQ("7.7.7.7", info["wan_address"]) << info;
    EXPECT_EQ("10.77.0.2", info["lan_address"]) << info;
    EXPECT_TRUE(Has(info["service_type"].get<std::string>(), "urn:schemas-upnp-org:service:WAN"))
        << info;
}

// The port-open test with sluice-testserver in the lab's internet.
class CtlPortTestLabTest : public CtlBinaryLabTest {
  protected:
    static void SetUpTestSuite() { serverPid_ = lab::StartTestServer(); }
    static void TearDownTestSuite() { lab::StopTestServer(serverPid_); }
    void SetUp() override {
        ASSERT_GT(serverPid_, 0) << "sluice-testserver did not start";
        CtlBinaryLabTest::SetUp();
        std::string url = std::string("http://") + lab::kTestServerAddress +
                          "/cgi-bin/port_scan.php?port=$$PORT$$";
        scratch_.Write("CgiServer.dat", "# lab list\r\nTCP<>" + url +
                                            "<>[lab]<br><>あなたの\r\nUDP<>" + url +
                                            "&prot=1<>[lab]<br><>あなたの\r\n");
    }
    // Rebuilds the lab with arguments ("v1 cgn", "v1"); the test server in
    // the internet namespace and the client's route go with it.
    void Rebuild(const std::string& arguments) {
        lab::StopTestServer(serverPid_);
        std::string error;
        ASSERT_TRUE(lab::Up(arguments, &error)) << error;
        serverPid_ = lab::StartTestServer();
        ASSERT_GT(serverPid_, 0) << "sluice-testserver did not start";
        lab::CommandResult route = lab::RouteClientThroughRouter();
        ASSERT_EQ(0, route.status) << route.output;
    }
    // Starts command in the internet namespace and waits until it listens on
    // port; its process id, or 0.
    static int StartInInternet(const std::string& command, int port) {
        lab::CommandResult started =
            lab::RunInNamespace(lab::kInternetNamespace, command + " >/dev/null 2>&1 & echo $!");
        int pid = std::atoi(started.output.c_str());
        std::string filter = "ss -Hltn 'sport = :" + std::to_string(port) + "'";
        bool listens = pid > 0 && PollUntil("the server to listen", 10000, [&] {
                           lab::CommandResult listening =
                               lab::RunInNamespace(lab::kInternetNamespace, filter);
                           return Has(listening.output, ":" + std::to_string(port));
                       });
        if (listens) return pid;
        lab::StopTestServer(pid);
        return 0;
    }
    static int serverPid_;
};

int CtlPortTestLabTest::serverPid_ = 0;

TEST_F(CtlPortTestLabTest, TestReportsTheVerdictAndItsLog) {
    nlohmann::json tcp = RunJson("test 28800/tcp --json");
    EXPECT_EQ("open", tcp["verdict"]) << tcp;
    EXPECT_TRUE(Has(tcp["log"].get<std::string>(), u8"→AddPortMapping 成功")) << tcp;
    EXPECT_FALSE(Has(RouterList(), "28800->"));

    lab::CommandResult udp = Run("test 28801/udp");
    EXPECT_EQ(0, udp.status) << udp.output << err_;
    EXPECT_TRUE(Has(udp.output, u8"○テストに成功しました")) << udp.output;
    EXPECT_TRUE(Has(udp.output, "\nverdict: open\n")) << udp.output;
    EXPECT_FALSE(Has(udp.output, "\r"));
    EXPECT_TRUE(Has(scratch_.Read("sluice.ini"), "SetupTest=1"));
}

TEST_F(CtlPortTestLabTest, AFailedTestIsNoVerdictOfItsOwn) {
    // A list whose test server is not there.
    scratch_.Write("CgiServer.dat",
                   "# lab list\r\n"
                   "TCP<>http://198.51.100.2:8081/cgi-bin/port_scan.php?port=$$PORT$$<>[lab]<br><>"
                   "あなたの\r\n");
    lab::CommandResult run = Run("test 28800/tcp --json");
    EXPECT_EQ(1, run.status) << run.output << err_;
    nlohmann::json parsed = nlohmann::json::parse(run.output);
    EXPECT_EQ("unknown", parsed["verdict"]) << parsed;
    EXPECT_TRUE(Has(parsed["log"].get<std::string>(),
                    u8"→テストサーバー(198.51.100.2)に接続できませんでした\n"))
        << parsed;
    EXPECT_FALSE(Has(RouterList(), "28800->"));
}

// A test server named by its URL is asked alone: no list file is read,
// downloaded or written.
TEST_F(CtlPortTestLabTest, ANamedServerNeedsNoList) {
    std::filesystem::remove(scratch_.PathOf("CgiServer.dat"));
    std::string server = std::string("http://") + lab::kTestServerAddress;
    lab::CommandResult set = Run("config set test-server " + server);
    ASSERT_EQ(0, set.status) << set.output << err_;
    lab::CommandResult test = Run("test 28800/tcp");
    EXPECT_EQ(0, test.status) << test.output << err_;
    EXPECT_TRUE(Has(test.output, u8"[テストサーバー: " + server + "]\n")) << test.output;
    EXPECT_TRUE(Has(test.output, "\nverdict: open\n")) << test.output;
    EXPECT_FALSE(Has(test.output, u8"cgiリスト")) << test.output;
    EXPECT_FALSE(scratch_.Exists("CgiServer.dat"));
    EXPECT_TRUE(Has(scratch_.Read("sluice.ini"), "TestServer=" + server + "\r\n"));
}

// A server that gives no result is named for what was seen: one that is not
// running, one that is busy (429, with the wait it asks for), and a web
// server whose page is no test server's. None says the program is out of
// date, none is a port failure, and the line is not probed through them.
TEST_F(CtlPortTestLabTest, EachServerWithoutAResultGivesItsOwnCause) {
    int busy = StartInInternet(std::string(SLUICE_TESTSERVER) +
                                   " --listen 198.51.100.2:8082 --per-minute 1 --allow-private",
                               8082);
    std::string www = scratch_.PathOf("www");
    scratch_.Write("www/cgi-bin/port_scan.php", "<html><body>hello</body></html>\n");
    int web = StartInInternet(
        "python3 -m http.server --bind 198.51.100.2 --directory " + www + " 8083", 8083);
    ASSERT_GT(busy, 0);
    ASSERT_GT(web, 0);
    // The busy server's one request a minute goes to a test that passes.
    lab::CommandResult first = Run("test 28800/tcp --server http://198.51.100.2:8082");
    struct Case {
        const char* port;
        std::string cause;
    } cases[] = {
        {"8081", u8"→テストサーバー(198.51.100.2)に接続できませんでした\n"},
        {"8082",
         u8"→テストサーバー(198.51.100.2)が混み合っています。60秒後に、もう一度試してください\n"},
        {"8083", u8"→198.51.100.2はテストサーバーとして応答しませんでした(HTTP 200)\n"},
    };
    std::vector<lab::CommandResult> runs;
    for (const Case& c : cases) {
        runs.push_back(Run(std::string("test 28800/tcp --server http://198.51.100.2:") + c.port));
    }
    lab::StopTestServer(busy);
    lab::StopTestServer(web);
    EXPECT_EQ(0, first.status) << first.output << err_;
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(cases[i].port);
        EXPECT_EQ(1, runs[i].status) << runs[i].output;
        EXPECT_TRUE(Has(runs[i].output, cases[i].cause)) << runs[i].output;
        EXPECT_FALSE(Has(runs[i].output, u8"最新")) << runs[i].output;
        EXPECT_FALSE(Has(runs[i].output, "no accept timeout")) << runs[i].output;
        EXPECT_FALSE(Has(runs[i].output, u8"⑥")) << runs[i].output;
    }
    EXPECT_FALSE(Has(RouterList(), "28800->"));
}

// Router 1's WAN on the carrier's NAT: miniupnpd reports no WAN address and
// refuses to map, but still lists. sluicectl uses the router it found, names
// the cause on standard error, and its test says carrier-nat.
TEST_F(CtlPortTestLabTest, RouterBehindTheCarriersNatIsUsedWithTheWarning) {
    Rebuild("v1 cgn");
    lab::CommandResult info = Run("info --json");
    std::string infoErr = err_;
    lab::CommandResult open = Run("open 8000/tcp");
    std::string openErr = err_;
    lab::CommandResult list = Run("list --json");
    std::string listErr = err_;
    lab::CommandResult test = Run("test 28800/tcp");
    std::string log = lab::RouterLog();
    Rebuild("v1");

    EXPECT_EQ(0, info.status) << info.output << infoErr << log;
    nlohmann::json facts = nlohmann::json::parse(info.output, nullptr, false);
    EXPECT_EQ("10.77.0.1", facts["router"]) << info.output;
    EXPECT_EQ("", facts["wan_address"]) << info.output;
    EXPECT_TRUE(Has(infoErr, u8"sluicectl: ルーターは見つかりました(")) << infoErr;
    EXPECT_TRUE(Has(infoErr, u8"キャリアグレードNAT")) << infoErr;

    // The router refuses the mapping itself; the warning says why that is.
    EXPECT_EQ(1, open.status) << open.output << openErr;
    EXPECT_TRUE(Has(openErr, u8"キャリアグレードNAT")) << openErr;
    EXPECT_TRUE(Has(openErr, u8"ポート開放に失敗しました: 8000/TCP")) << openErr;

    EXPECT_EQ(0, list.status) << list.output << listErr;
    EXPECT_EQ(nlohmann::json::array(), nlohmann::json::parse(list.output, nullptr, false))
        << list.output;
    EXPECT_TRUE(Has(listErr, u8"キャリアグレードNAT")) << listErr;

    EXPECT_EQ(1, test.status) << test.output << err_;
    EXPECT_TRUE(Has(test.output, "\nverdict: carrier-nat\n")) << test.output;
}

}  // namespace
