// The port-open test on loopback: a fake router takes the mappings and
// sluice-testserver's service, run in this process, connects back to the
// listener on 127.0.0.1.
#include "porttest/port_open_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/environment.h"
#include "foundation/settings.h"
#include "platform/socket.h"
#include "porttest/probe_listener.h"
#include "porttest/probe_server_list.h"
#include "tests/foundation/scratch_folder.h"
#include "tests/porttest/port_test_support.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/fake_igd.h"
#include "tests/support/held_port.h"
#include "tests/support/poll_until.h"
#include "testserver/probe_service.h"
#include "upnp/igd_session.h"
#include "upnp/local_address.h"
#include "upnp/port_mapping.h"
#include "upnp/soap_request.h"

namespace {

using namespace porttest_support;

class PortOpenTestTest : public ::testing::Test {
  protected:
    void SetUp() override {
        PrepareCore(scratch_.PathOf("sluice"));
        glb_IgdState = 1;
        glb_ControlURL = igd_.ControlUrl();
        glb_ServiceType = igd_.ServiceType();
        StartServer(true);
        UseList("あなたの");
        port_ = std::to_string(heldPort_.port());
    }
    // The test server on loopback; it probes loopback only when allowPrivate.
    void StartServer(bool allowPrivate, int perMinute = 1000) {
        if (server_) server_->Stop();
        TestServerOptions options;
        options.address = "127.0.0.1";
        options.port = 0;
        options.perMinute = perMinute;
        options.allowPrivate = allowPrivate;
        options.log = [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(serverLogMutex_);
            serverLog_.push_back(line);
        };
        server_ = std::make_unique<TestServer>(options);
        std::string error;
        ASSERT_TRUE(server_->Start(&error)) << error;
    }
    void TearDown() override {
        server_->Stop();
        ResetCore();
    }

    // A list whose records point at the in-process test server.
    void UseList(const std::string& expected) {
        std::string url = "http://127.0.0.1:" + std::to_string(server_->Port()) +
                          "/cgi-bin/port_scan.php?port=$$PORT$$";
        SetTestServerRecordsForTests({"TCP<>" + url + "<>[loopback]<br><>" + expected,
                                      "UDP<>" + url + "&prot=1<>[loopback]<br><>" + expected,
                                      "MES<>bye"});
    }

    PortTestOutcome Run(const std::string& protocol) {
        return PortOpenTest(protocol, port_, kLan, output_);
    }

    // The SOAP actions the router received, in order ("AddPortMapping", ...).
    std::vector<std::string> Actions() const {
        std::vector<std::string> actions;
        for (const FakeRequest& request : igd_.ActionRequests()) {
            std::string action = request.Header("SOAPAction");
            size_t hash = action.find('#');
            actions.push_back(action.substr(hash + 1, action.find('"', hash) - hash - 1));
        }
        return actions;
    }

    ScratchFolder scratch_;
    FakeIgd igd_;
    std::unique_ptr<TestServer> server_;
    // The number of server log lines holding part, once there are count of
    // them or 30 s have passed: the server logs after it has answered.
    int ServerLinesWith(const std::string& part, int count) {
        int found = 0;
        PollUntil(30000, [&] {
            std::lock_guard<std::mutex> lock(serverLogMutex_);
            found = 0;
            for (const std::string& line : serverLog_) found += Has(line, part) ? 1 : 0;
            return found >= count;
        });
        return found;
    }

    std::mutex serverLogMutex_;
    std::vector<std::string> serverLog_;
    RecordingOutput output_;
    // Held until the port-open test takes it over by listening there.
    HeldPort heldPort_{HeldPort::Where::kEveryAddress};
    std::string port_;
};

TEST_F(PortOpenTestTest, TcpTestPassesAndRemovesItsMapping) {
    glb_WanIP = "203.0.113.77";
    EXPECT_EQ(PortTestOutcome::kPassed, Run("TCP"));
    // The verdict is tied to the addresses it was made for.
    EXPECT_STREQ("203.0.113.77", glb_Settings.Get("//ini/設定/SetupTestWAN"));
    EXPECT_STREQ(kLan, glb_Settings.Get("//ini/設定/SetupTestLAN"));
    const std::string& log = output_.log;
    EXPECT_EQ(0u, log.find(kPortTestHeader));
    EXPECT_TRUE(Has(log, "① ポート " + port_ + " を(TCP)listenします\r\n→listen OK\r\n"));
    EXPECT_TRUE(Has(log, "②内部接続を試みます\r\n→内部接続 OK\r\n"));
    EXPECT_TRUE(Has(log, "→ルーターにポート " + port_ + " (TCP)の割り当てがあれば削除しました"));
    EXPECT_TRUE(Has(log, "→AddPortMapping 成功\r\n④ ポート " + port_));
    EXPECT_TRUE(Has(log, "⑤外部接続を試みます\r\n[loopback]\r\n→外部接続 OK\r\n"));
    EXPECT_TRUE(Has(log, "○テストに成功しました\r\n\r\n\r\nbye"));
    EXPECT_FALSE(Has(log, "×テストに失敗しました"));
    EXPECT_EQ(1, glb_Settings.GetInt(kSetupTestKey));
    EXPECT_EQ(
        (std::vector<std::string>{"DeletePortMapping", "AddPortMapping", "DeletePortMapping"}),
        Actions());
    std::string add = igd_.ActionRequests()[1].body;
    EXPECT_TRUE(Has(add, "SluiceTest" + port_ + "T"));
    EXPECT_TRUE(Has(add, kLan));
    ASSERT_EQ(1u, output_.messages.size());  // the hint to try 28800 as well
    EXPECT_EQ(port_ + "ポートで失敗する場合は、28800ポートでもチェックしてください",
              output_.messages[0]);
    EXPECT_EQ(1, ServerLinesWith(" 200 reached ", 1));
    {
        std::lock_guard<std::mutex> lock(serverLogMutex_);
        EXPECT_EQ(1u, serverLog_.size());  // a passed test asks nothing more
    }
    EXPECT_EQ(LineKind::kOpen, glb_LineVerdict.kind);
}

TEST_F(PortOpenTestTest, UdpTestSkipsTheLocalCheck) {
    EXPECT_EQ(PortTestOutcome::kPassed, Run("UDP"));
    EXPECT_FALSE(Has(output_.log, "①"));
    EXPECT_FALSE(Has(output_.log, "②"));
    EXPECT_TRUE(Has(output_.log, "④ ポート " + port_ + " を(UDP)listenします\r\n→listen OK"));
    EXPECT_TRUE(Has(output_.log, "→外部接続 OK"));
    EXPECT_EQ(1, glb_Settings.GetInt(kSetupTestKey));
    EXPECT_EQ("DeletePortMapping", Actions().back());
    EXPECT_EQ(1, ServerLinesWith(" 200 sent ", 1));
}

TEST_F(PortOpenTestTest, PortTakenByAnotherProgramIsABindError) {
    int port = 0;
    platform::Socket other = platform::TcpListen("0.0.0.0", std::stoi(port_), &port);
    ASSERT_NE(platform::kNoSocket, other);
    EXPECT_EQ(PortTestOutcome::kNotRun, Run("TCP"));
    platform::CloseSocket(other);
    EXPECT_TRUE(Has(output_.log, "→bind err(指定のポートは、他のソフトがlistenしてます)\r\n" +
                                     std::string(kPortTestFailed)));
    EXPECT_TRUE(Actions().empty());
    EXPECT_EQ(9, glb_Settings.GetInt(kSetupTestKey));
}

// One port from 1 to 65535 only: a list or range could leave mappings
// behind, and a number past 32 bits must not wrap to a small port.
TEST_F(PortOpenTestTest, AnythingButOneValidPortStopsAtOnce) {
    for (const char* text : {"0", "65536", "abc", "", "4294967297", "8000-8001", "8000,8001"}) {
        SCOPED_TRACE(text);
        output_ = RecordingOutput();
        port_ = text;
        EXPECT_EQ(PortTestOutcome::kNotRun, Run("TCP"));
        EXPECT_EQ(
            std::string(kPortTestHeader) + "[既存cgiリストを利用します]\r\n" + kPortTestFailed,
            output_.log);
        EXPECT_EQ(
            std::vector<std::string>{
                std::string("ポート番号は、半角で1～65535の間で入力してください：") + text},
            output_.messages);
    }
    EXPECT_TRUE(Actions().empty());
    EXPECT_EQ(0, ServerLinesWith("", 0));
}

TEST_F(PortOpenTestTest, LoopbackLanAddressStopsAtOnce) {
    EXPECT_EQ(PortTestOutcome::kNotRun, PortOpenTest("TCP", port_, "127.0.0.1", output_));
    std::string refusal = std::string(kNoLanAddressMessage) +
                          "\r\n127.0.0.1はループバックアドレスです(ルーターはそこへ転送できません)";
    EXPECT_EQ(std::vector<std::string>{refusal}, output_.messages);
    EXPECT_TRUE(Actions().empty());
}

// A page that is no list (a captive portal) is not taken for one, and the
// log says so.
TEST_F(PortOpenTestTest, DownloadThatIsNoListIsLoggedAndTheListStays) {
    FakeHttpServer site;
    site.SetDefault(FakeAnswer::Http(200, "<html><body>Please sign in</body></html>"));
    SetTestServerListSourcesForTests(site.Url("/"), "");
    EXPECT_EQ(PortTestOutcome::kPassed, Run("UDP"));
    EXPECT_TRUE(
        Has(output_.log, "[受信した内容がcgiリストではないため、既存cgiリストを利用します]\r\n"))
        << output_.log;
    EXPECT_FALSE(Has(output_.log, "[cgiリストを更新しました]"));
    EXPECT_FALSE(scratch_.Exists("CgiServer.dat"));
}

// A list record's server is a test server by its result line, whatever the
// record's match text (a list saved in another encoding matches nothing),
// or by the match text alone; a page with neither is named for what it is.
TEST_F(PortOpenTestTest, TheResultLineOrTheMatchTextMakesATestServer) {
    UseList("not on the page");
    EXPECT_EQ(PortTestOutcome::kPassed, Run("TCP"));
    EXPECT_EQ(1, glb_Settings.GetInt(kSetupTestKey));

    FakeHttpServer page;
    page.SetDefault(FakeAnswer::Http(200, "<html>あなたの IP は 127.0.0.1</html>"));
    for (const char* expected : {"not on the page", ""}) {
        SCOPED_TRACE(expected);
        SetTestServerRecordsForTests({"TCP<>" + page.Url("/?port=$$PORT$$") + "<>m<>" + expected});
        output_ = RecordingOutput();
        bool matchAll = *expected == '\0';
        // An empty match text takes any page, as a list record always could.
        EXPECT_EQ(PortTestOutcome::kFailed, Run("TCP"));
        EXPECT_EQ(!matchAll, Has(output_.log, "→127.0.0.1はテストサーバーとして応答しませんでした"
                                              "(HTTP 200)\r\n"))
            << output_.log;
        EXPECT_EQ(matchAll, Has(output_.log, "→no accept timeout(外部接続に失敗しました)"))
            << output_.log;
        EXPECT_FALSE(Has(output_.log, "最新"));
        EXPECT_TRUE(Has(output_.log, kPortTestFailed));
        EXPECT_EQ(-1, glb_Settings.GetInt(kSetupTestKey));
        EXPECT_EQ("DeletePortMapping", Actions().back());
    }
}

// A server that will not probe the requester's address says so with 403: the
// log names that, never an unreachable port.
TEST_F(PortOpenTestTest, ServerRefusingTheAddressIsSaidSo) {
    StartServer(false);
    UseList("あなたの");
    EXPECT_EQ(PortTestOutcome::kFailed, Run("TCP"));
    EXPECT_TRUE(Has(output_.log, "→テストサーバーがあなたのアドレスへの接続を拒否しました"));
    EXPECT_FALSE(Has(output_.log, "cgi server error"));
    EXPECT_FALSE(Has(output_.log, "外部接続に失敗しました"));
    EXPECT_EQ("DeletePortMapping", Actions().back());
}

// After a failed outside check the test asks whoami from three ports of its
// own; on loopback nothing rewrites them, so they come back as sent. The
// server probes a closed port of its own choosing here, so it answers and
// nothing comes in: the port was mapped and yet not reached.
TEST_F(PortOpenTestTest, FailedTestAsksFromItsOwnPortsAndJudgesTheLine) {
    int closed = 0;
    platform::CloseSocket(platform::TcpListen("127.0.0.1", 0, &closed));
    SetTestServerRecordsForTests({"TCP<>http://127.0.0.1:" + std::to_string(server_->Port()) +
                                  "/cgi-bin/port_scan.php?port=" + std::to_string(closed) +
                                  "<>m<>あなたの"});
    glb_WanIP = "127.0.0.1";
    EXPECT_EQ(PortTestOutcome::kFailed, Run("TCP"));
    const std::string& log = output_.log;
    size_t asked = log.find("⑥回線の種類を調べます(テストサーバーに3回接続します)\r\n");
    ASSERT_NE(std::string::npos, asked) << log;
    std::vector<int> psids;
    for (size_t at = log.find("→送信元ポート ", asked); at != std::string::npos;
         at = log.find("→送信元ポート ", at + 1)) {
        std::string line = log.substr(at, log.find("\r\n", at) - at);
        std::string local = line.substr(line.find(' ') + 1);
        local = local.substr(0, local.find(' '));
        EXPECT_TRUE(Has(line, "テストサーバーから 127.0.0.1:" + local + " に見えました")) << line;
        psids.push_back((std::stoi(local) >> 4) & 0xFF);
    }
    ASSERT_EQ(3u, psids.size()) << log;
    EXPECT_TRUE(psids[0] != psids[1] && psids[1] != psids[2] && psids[0] != psids[2]);
    EXPECT_TRUE(Has(log, "【回線判定】filtered\r\n")) << log;
    EXPECT_EQ(LineKind::kFiltered, glb_LineVerdict.kind);
    EXPECT_EQ(3, ServerLinesWith("/cgi-bin/whoami", 3));

    // The probe page's seen line alone shows a NAT between the router and
    // the server.
    output_ = RecordingOutput();
    glb_WanIP = "203.0.113.77";
    EXPECT_EQ(PortTestOutcome::kFailed, Run("TCP"));
    EXPECT_EQ(LineKind::kNatBeforeInternet, glb_LineVerdict.kind);
    EXPECT_EQ("127.0.0.1", glb_LineVerdict.seenAddress);
    EXPECT_TRUE(Has(output_.log, "【回線判定】nat-before-internet\r\n")) << output_.log;
}

TEST_F(PortOpenTestTest, WithoutATestServerNothingIsAsked) {
    SetTestServerRecordsForTests({});
    EXPECT_EQ(PortTestOutcome::kFailed, Run("TCP"));
    EXPECT_TRUE(Has(output_.log, kNoTestServerLine)) << output_.log;
    EXPECT_FALSE(Has(output_.log, "→ cgi server error")) << output_.log;
    EXPECT_TRUE(Has(output_.log, kPortTestFailed));
    EXPECT_EQ(0, ServerLinesWith("", 0));
    EXPECT_EQ(-1, glb_Settings.GetInt(kSetupTestKey));
    EXPECT_EQ("DeletePortMapping", Actions().back());
}

// A test server named by its URL, by this run or by the setting TestServer,
// is asked alone: no list, no download, no match text; its result line
// makes the answer a test server's.
TEST_F(PortOpenTestTest, ANamedServerIsAskedAloneAndItsResultRead) {
    const std::string base = "http://127.0.0.1:" + std::to_string(server_->Port()) + "/";
    for (bool forRun : {true, false}) {
        SCOPED_TRACE(forRun ? "--server" : "TestServer");
        SetTestServerRecordsForTests({});
        output_ = RecordingOutput();
        if (forRun) {
            SetNamedTestServerForRun(base);
        } else {
            SetNamedTestServerForRun("");
            glb_Settings.Set("//ini/設定/TestServer", base);
        }
        EXPECT_EQ(PortTestOutcome::kPassed, Run("TCP"));
        EXPECT_TRUE(Has(output_.log, "[テストサーバー: " + base + "]\r\n")) << output_.log;
        EXPECT_FALSE(Has(output_.log, "cgiリスト")) << output_.log;
        EXPECT_TRUE(Has(output_.log, "→外部接続 OK")) << output_.log;
    }
    EXPECT_EQ(2, ServerLinesWith("\"GET /cgi-bin/port_scan.php?port=" + port_ + " ", 2));
}

// A named server that gives no result is named by what was seen, and the
// line is not probed through it: none of these says the program is out of
// date, and none is a port failure.
TEST_F(PortOpenTestTest, ANamedServerWithoutAResultNamesTheCauseSeen) {
    FakeHttpServer page;
    page.SetDefault(FakeAnswer::Http(200, "<html><body>あなたの IP は 127.0.0.1</body></html>"));
    FakeHttpServer missing;
    missing.SetDefault(FakeAnswer::Http(404, "Not Found"));
    int stoppedPort = 0;
    platform::CloseSocket(platform::TcpListen("127.0.0.1", 0, &stoppedPort));
    struct Case {
        const char* name;
        std::function<std::string()> url;  // the server, made ready
        std::string line;
    };
    const Case cases[] = {
        {"stopped", [&] { return "http://127.0.0.1:" + std::to_string(stoppedPort); },
         "→テストサーバー(127.0.0.1)に接続できませんでした\r\n"},
        {"busy",
         [&] {
             StartServer(true, 0);
             return "http://127.0.0.1:" + std::to_string(server_->Port());
         },
         "→テストサーバー(127.0.0.1)が混み合っています。60秒後に、もう一度試してください\r\n"},
        {"refusing",
         [&] {
             StartServer(false);
             return "http://127.0.0.1:" + std::to_string(server_->Port());
         },
         kServerRefusedAddress},
        {"a page without the result", [&] { return page.Url(""); },
         "→127.0.0.1はテストサーバーとして応答しませんでした(HTTP 200)\r\n"},
        {"no such page", [&] { return missing.Url(""); },
         "→127.0.0.1はテストサーバーとして応答しませんでした(HTTP 404)\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        output_ = RecordingOutput();
        SetNamedTestServerForRun(c.url());
        EXPECT_EQ(PortTestOutcome::kFailed, Run("TCP"));
        EXPECT_TRUE(Has(output_.log, c.line)) << output_.log;
        EXPECT_FALSE(Has(output_.log, "最新")) << output_.log;
        EXPECT_FALSE(Has(output_.log, "no accept timeout")) << output_.log;
        EXPECT_FALSE(Has(output_.log, "⑥")) << output_.log;
        EXPECT_EQ(-1, glb_Settings.GetInt(kSetupTestKey));
        EXPECT_EQ("DeletePortMapping", Actions().back());
    }
}

TEST_F(PortOpenTestTest, CancelledTestStillRemovesItsMapping) {
    output_.onLog = [](const std::string& added) {
        if (Has(added, "⑤")) CancelPortTest();
    };
    EXPECT_EQ(PortTestOutcome::kNotRun, Run("TCP"));
    EXPECT_TRUE(Has(output_.log, "→テストを中断しました\r\n" + std::string(kPortTestFailed)));
    EXPECT_EQ(
        (std::vector<std::string>{"DeletePortMapping", "AddPortMapping", "DeletePortMapping"}),
        Actions());
    EXPECT_EQ(9, glb_Settings.GetInt(kSetupTestKey));
    EXPECT_FALSE(PortTestRunning());
}

TEST_F(PortOpenTestTest, RouterRefusalIsLoggedAndTheTestGoesOn) {
    igd_.QueueAnswer(IgdScenario::kErrorStatus, "DeletePortMapping", {});
    igd_.QueueAnswer(IgdScenario::kErrorStatus, "AddPortMapping", {});
    EXPECT_EQ(PortTestOutcome::kPassed, Run("TCP"));
    EXPECT_FALSE(Has(output_.log, "の割り当てがあれば削除しました"));
    EXPECT_TRUE(Has(output_.log, "→upnp AddPortMapping error\r\n"));
    EXPECT_TRUE(Has(output_.log, "④ ポート"));
    // Nothing was added, so nothing is deleted afterwards.
    EXPECT_EQ((std::vector<std::string>{"DeletePortMapping", "AddPortMapping"}), Actions());
    // The refusal is no result of its own: the test that passed says only
    // that, and one that then fails says so once.
    EXPECT_FALSE(Has(output_.log, kPortTestFailed)) << output_.log;
    int closed = 0;
    platform::CloseSocket(platform::TcpListen("127.0.0.1", 0, &closed));
    SetTestServerRecordsForTests({"TCP<>http://127.0.0.1:" + std::to_string(server_->Port()) +
                                  "/cgi-bin/port_scan.php?port=" + std::to_string(closed) +
                                  "<>m<>x"});
    igd_.QueueAnswer(IgdScenario::kErrorStatus, "AddPortMapping", {});
    output_ = RecordingOutput();
    EXPECT_EQ(PortTestOutcome::kFailed, Run("TCP"));
    const std::string& log = output_.log;
    size_t banner = log.find(kPortTestFailed);
    ASSERT_NE(std::string::npos, banner) << log;
    EXPECT_EQ(std::string::npos, log.find(kPortTestFailed, banner + 1)) << log;
}

}  // namespace
