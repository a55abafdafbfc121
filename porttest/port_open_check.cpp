/*
 * Runs one port-open test per call through a TestRun. PortOpenTest resets the shared globals, then
 * Run checks the port text, confirms for TCP that a local connection reaches a listener, maps the
 * port on the router, listens again and asks a test server to connect back. The listener thread
 * reports only through glb_ListenerStatus, which WaitWhileStatus polls while pumping messages, so
 * a cancel set in g_cancelled is seen at each wait. After the outside check, JudgeTheLine turns
 * router, server and source-port facts into a LineVerdict, and the IPv6 half may run. End then
 * removes the test's own mapping and joins the listener.
 */
#include "porttest/port_open_check.h"

#include <atomic>
#include <cstdio>
#include <functional>

#include "foundation/ip_protocol.h"
#include "foundation/mbs.h"
#include "foundation/memfile.h"
#include "foundation/port_list.h"
#include "foundation/pump.h"
#include "foundation/settings.h"
#include "foundation/text_catalogue.h"
#include "foundation/trace.h"
#include "net/http_request.h"
#include "net/own_ipv6_address.h"
#include "platform/clock.h"
#include "porttest/ipv6_page.h"
#include "porttest/probe_listener.h"
#include "porttest/probe_server_list.h"
#include "porttest/server_answer.h"
#include "porttest/source_port_probe.h"
#include "upnp/igd_session.h"
#include "upnp/local_address.h"
#include "upnp/port_mapping.h"
#include "upnp/wan_address.h"

const char* const kPortTestHeader = TrKey(
    "-------------------------------------------------------\r\n■ポート開放テスト■\r\n"
    "-------------------------------------------------------\r\n");
const char* const kPortTestFailed =
    TrKey("-------------------------------------------------------\r\n×テストに失敗しました\r\n");
const char* const kServerRefusedAddress = TrKey(
    "→テストサーバーがあなたのアドレスへの接続を拒否しました"
    "(プロキシやトンネルの内側、または特別なアドレスからの依頼には応じません)\r\n");
LineVerdict glb_LineVerdict;
Ipv6TestOutcome glb_Ipv6TestOutcome = Ipv6TestOutcome::kNotAsked;

const char* const kNoTestServerLine = TrKey(
    "→テストサーバーが設定されていないため、外部からの接続を依頼できません。"
    "sluice-testserver のURLを設定 TestServer(sluicectl config set test-server URL)か "
    "--server で指定するか、CgiServer.dat を設定と同じフォルダに置いてください\r\n");

namespace {

constexpr char kSetupTestKey[] = "//ini/設定/SetupTest";
constexpr char kSetupTestWanKey[] = "//ini/設定/SetupTestWAN";
constexpr char kSetupTestLanKey[] = "//ini/設定/SetupTestLAN";
constexpr char kMappingPrefix[] = "SluiceTest";
// PortValid shows a hint to retry on this port whenever another port was typed.
constexpr int kSuggestedPort = 28800;
constexpr int kListenWaitMs = 5000;
constexpr int kLocalLimitMs = 5000;
constexpr int kTcpServerLimitMs = 5000;
constexpr int kUdpServerLimitMs = 2000;
constexpr int kStepMs = 100;
constexpr int kSliceMs = 10;
constexpr int kSourcePortProbes = 3;
constexpr int kWhoamiLimitMs = 3000;

// g_running is what PortTestRunning reports; g_cancelled is set by CancelPortTest and read at
// every wait and before the IPv6 half.
std::atomic<bool> g_running{false};
std::atomic<bool> g_cancelled{false};

const char* const kRangeMessage = TrKey("ポート番号は、半角で1～65535の間で入力してください：%s");
const char* const kNoPeerExternal = TrKey(
    "→no accept timeout(外部接続に失敗しました)\r\n【可能性１】FWがブロックしている\r\n"
    "【可能性２】ルーターのFWがブロックしている\r\n"
    "【可能性３】IPv6環境または、グローバルIPではない（ポート開放不可）\r\n");
const char* const kPassed = TrKey(
    "→外部接続 OK\r\n-------------------------------------------------------\r\n"
    "○テストに成功しました\r\n");
const char* const kCancelled = TrKey("→テストを中断しました\r\n");

// Both arguments are passed as %s, and a pattern with one specifier ignores the second. The result
// is cut to 511 characters.
std::string Format(const char* pattern, const std::string& a, const std::string& b = "") {
    char text[512];
    std::snprintf(text, sizeof text, pattern, a.c_str(), b.c_str());
    return text;
}

// Holds the state that the steps pass to each other. mapped_ tells CloseOnRouter whether there is
// a mapping to delete, server_ is reused by ProbeOwnPorts and the IPv6 half, and facts_ collects
// what JudgeLine needs.
class TestRun {
  public:
    TestRun(const std::string& protocol, const std::string& portText, const std::string& lan,
            PortTestOutput& output, const Ipv6TestPlan& ipv6)
        : protocol_(protocol), portText_(portText), lan_(lan), output_(output), ipv6_(ipv6) {}

    PortTestOutcome Run();

  private:
    void Log(const std::string& text);
    // Waits in 100 ms steps while the listener status is status, up to ms;
    // false when the test was cancelled meanwhile.
    bool WaitWhileStatus(int status, int ms);
    // Starts a listener and logs how it went; true when it listens.
    bool Listen(const char* stepLine, bool udp, const char* bindError);
    void LogListUpdate();
    // The server of step ⑤: the one named by its URL, else the list's next.
    ServerAsked ChooseServer();
    // Asks the server to connect back; what it answered.
    ServerAnswer AskServer();
    bool PortValid();
    bool LocalCheck();
    void OpenOnRouter();
    PortTestOutcome OutsideCheck();
    void CloseOnRouter();
    // Ends the test: a mapping it made is removed, the listener has ended.
    PortTestOutcome End(PortTestOutcome outcome);
    PortTestOutcome Fail();
    // Gathers what the router and the test server told and judges the line.
    LineVerdict JudgeTheLine(PortTestOutcome outcome);
    void ProbeOwnPorts();
    // The IPv6 half, once the IPv4 test has come to its end.
    void TestIpv6();
    // kPassed only when IPv6 passed too, or was not asked or offered.
    PortTestOutcome Combined(PortTestOutcome ipv4) const;
    bool Ipv6Asked() const { return ipv6_.kind != Ipv6TestPlan::kNotAsked; }

    // Gives 0 for text ReadPort cannot read; PortValid rejects such text before any step uses the
    // port.
    int Port() const { return ReadPort(portText_).value_or(0); }
    // Any protocol text that does not parse as TCP is treated as UDP.
    bool Udp() const { return ParseIpProtocol(protocol_) != IpProtocol::kTcp; }

    std::string protocol_;
    std::string portText_;
    std::string lan_;
    PortTestOutput& output_;
    const Ipv6TestPlan& ipv6_;
    std::string log_;
    // Set only after AddPortMapping succeeded and cleared on delete. Because of this, Run's
    // CloseOnRouter and the one in End delete the mapping only once.
    bool mapped_ = false;
    std::string named_ = NamedTestServer();
    ServerAsked server_;
    bool serverAnswered_ = false;
    LineFacts facts_;
};

// The whole log and the new piece both go to the output, and messages are pumped after every line.
void TestRun::Log(const std::string& text) {
    log_ += text;
    output_.ShowLog(log_, text);
    PumpMessages(100);
}

// Each outer step pumps messages and then sleeps up to 100 ms in 10 ms slices, leaving early once
// the status changes or the test is cancelled. With ms 5000 there are at most 50 steps. The result
// says only whether the test was cancelled, so callers read glb_ListenerStatus afterwards to tell
// a timeout (status unchanged) from a change.
bool TestRun::WaitWhileStatus(int status, int ms) {
    auto unchanged = [status] { return glb_ListenerStatus == status && !g_cancelled; };
    for (int waited = 0; unchanged() && waited < ms; waited += kStepMs) {
        PumpMessages(100);
        PumpSleepFor(kStepMs, [&unchanged](int step) {
            for (int slept = 0; slept < step && unchanged(); slept += kSliceMs) {
                platform::SleepMs(kSliceMs);
            }
            return !unchanged();
        });
    }
    return !g_cancelled;
}

// If the status is still kListenerNotStarted after 5 s, the thread never got to bind or fail. Only
// kListenerListening counts as success.
bool TestRun::Listen(const char* stepLine, bool udp, const char* bindError) {
    Log(Format(stepLine, portText_, protocol_));
    StartTestListener(udp, Port());
    if (!WaitWhileStatus(kListenerNotStarted, kListenWaitMs)) return false;
    switch (glb_ListenerStatus.load()) {
        case kListenerNoSocket:
            Log("→WSAStartup err\r\n");
            break;
        case kListenerNoBind:
            Log(bindError);
            break;
        case kListenerNotStarted:
            Log("→Thread timeout err\r\n");
            break;
        default:
            Log("→listen OK\r\n");
    }
    return glb_ListenerStatus == kListenerListening;
}

// Any code other than 1, 0 and kListUpdateNoList gets the line about keeping the existing list.
void TestRun::LogListUpdate() {
    switch (UpdateTestServerList()) {
        case 1:
            Log(Tr("[cgiリストを更新しました]\r\n"));
            break;
        case 0:
            Log(Tr("[cgiリストを更新しました(not update)]\r\n"));
            break;
        case kListUpdateNoList:
            Log(std::string("[") + Tr("受信した内容がcgiリストではないため、既存cgiリストを利用します") +
                "]\r\n");
            break;
        default:
            Log(Tr("[既存cgiリストを利用します]\r\n"));
    }
}

bool TestRun::PortValid() {
    // Resets the status first, so a run that stops here does not leave a status from an earlier
    // run.
    glb_ListenerStatus = kListenerNotStarted;
    // One port only: a list or range would leave mappings behind when a
    // later port fails, and a number past 65535 must not wrap to another port.
    if (!IsSinglePort(portText_)) {
        Log(Tr(kPortTestFailed));
        output_.ShowMessage(FillIn(Tr(kRangeMessage), portText_));
        return false;
    }
    std::string refusal = LanAddressRefusal(lan_);
    // A non-empty refusal means the LAN address is rejected: its text is shown and the test does
    // not run.
    if (!refusal.empty()) {
        Log(Tr(kPortTestFailed));
        output_.ShowMessage(refusal);
        return false;
    }
    int port = Port();
    // ShowMessage blocks until the box is closed, so the test waits for the user here.
    if (port != kSuggestedPort) {
        char hint[160];
        std::snprintf(hint, sizeof hint,
                      Tr("%dポートで失敗する場合は、28800ポートでもチェックしてください"), port);
        output_.ShowMessage(hint);
    }
    return true;
}

// Steps ① and ②: the port can be bound and a connection from this computer
// reaches it.
bool TestRun::LocalCheck() {
    // The local check always listens on TCP. Run calls it only when the test is for TCP.
    if (!Listen(Tr("① ポート %s を(%s)listenします\r\n"), false,
                Tr("→bind err(指定のポートは、他のソフトがlistenしてます)\r\n"))) {
        return false;
    }
    Log(Tr("②内部接続を試みます\r\n"));
    MemFile* body = MemOpen("3000", "mw");
    HttpRequest(("http://127.0.0.1:" + portText_ + "/").c_str(), body, kHttpNoProxy, kLocalLimitMs);
    MemClose(body);
    // After 5 s, kListenerListening means the thread has not finished, and kListenerNoPeer means
    // no connection was accepted. Only kListenerReached passes.
    if (!WaitWhileStatus(kListenerListening, kListenWaitMs)) return false;
    switch (glb_ListenerStatus.load()) {
        case kListenerNoPeer:
            Log(
                Tr("→no accept "
                   "timeout(内部接続に失敗しました)\r\n【可能性１】FWがブロックしている\r\n"));
            break;
        case kListenerListening:
            Log("→Thread timeout err\r\n");
            break;
        default:
            Log(Tr("→内部接続 OK\r\n"));
    }
    return glb_ListenerStatus == kListenerReached;
}

// Step ③. A mapping that already held the port is gone afterwards, even
// one the user made; the log says so.
void TestRun::OpenOnRouter() {
    Log(Format(Tr("③ UPnPでポート %s (%s)を開きます\r\n"), portText_, protocol_));
    // The delete runs on whatever mapping holds the port, and a 0 result is logged as a removed
    // mapping.
    if (DeletePortMapping(portText_, protocol_) == 0) {
        Log(Format(Tr("→ルーターにポート %s (%s)の割り当てがあれば削除しました"
                      "(自分で開けていた場合は、テスト後に開き直してください)\r\n"),
                   portText_, protocol_));
    }
    // On failure, mapped_ stays false so nothing is deleted later. The router's error code goes
    // into the facts for the verdict.
    if (AddPortMapping(portText_, protocol_, portText_, lan_, kMappingPrefix) != 0) {
        facts_.addMappingError = glb_AddPortMappingError;
        Log("→upnp AddPortMapping error\r\n");
        if (!glb_IgdMessage.empty()) Log("  " + glb_IgdMessage + "\r\n");
        // The test goes on; its end says once that it failed.
        return;
    }
    Log(Tr("→AddPortMapping 成功\r\n"));
    mapped_ = true;
}

ServerAsked TestRun::ChooseServer() {
    ServerAsked server;
    // A named server bypasses the list, and server.expected keeps its default.
    if (!named_.empty()) {
        server.url = NamedServerUrl(named_, portText_, Udp());
        server.named = true;
        return server;
    }
    std::string message;
    // ChooseTestServer may leave the URL empty; OutsideCheck treats that as no server.
    ChooseTestServer(protocol_, portText_, &server.url, &message, &server.expected);
    if (!message.empty()) Log(message);
    return server;
}

ServerAnswer TestRun::AskServer() {
    MemFile* body = MemOpen("3000", "mw");
    HttpResultInfo info;
    // UDP gets the 2 s limit instead of 5 s. The Retry-After header goes to ReadServerAnswer with
    // the page.
    int status = HttpRequest(server_.url.c_str(), body, kHttpNoProxy,
                             Udp() ? kUdpServerLimitMs : kTcpServerLimitMs, &info);
    std::string page(MemData(body), MemLength(body));
    MemClose(body);
    ServerAnswer answer = ReadServerAnswer(server_, status, page, info.headers.Get("Retry-After"));
    SeenEnd seen;
    // The seen address is taken only from a 200 page that holds the seen line. Otherwise
    // ProbeOwnPorts may fill it later.
    if (status == 200 && FindSeenLine(page, &seen)) facts_.seenAddress = seen.address;
    return answer;
}

// Steps ⑤ and the verdict.
PortTestOutcome TestRun::OutsideCheck() {
    Log(Tr("⑤外部接続を試みます\r\n"));
    server_ = ChooseServer();
    ServerAnswer answer;
    if (server_.url.empty()) {
        Log(Tr(kNoTestServerLine));
    } else {
        answer = AskServer();
    }
    // Kept in a member as well as in facts_, because JudgeTheLine decides from it whether to
    // probe.
    serverAnswered_ = answer.kind == ServerAnswerKind::kAnswered;
    facts_.serverAnswered = serverAnswered_;
    // The wait happens only when a server was asked. A cancel during the wait ends through Fail
    // with kNotRun, before SetupTest is touched.
    if (!server_.url.empty() && !WaitWhileStatus(kListenerListening, kListenWaitMs)) return Fail();
    // The verdict holds for this router's WAN address and this LAN address only.
    glb_Settings.SetInt(kSetupTestKey, -1);
    glb_Settings.Set(kSetupTestWanKey, glb_WanIP);
    glb_Settings.Set(kSetupTestLanKey, lan_);
    ForgetIpv6Verdict();
    if (server_.url.empty()) return PortTestOutcome::kFailed;
    if (!serverAnswered_) {
        Log(ServerAnswerLine(answer, UrlHost(server_.url)));
        return PortTestOutcome::kFailed;
    }
    // kListenerNoPeer means no connection came in the listener's wait, and kListenerListening
    // means its thread had not ended after 5 s. Any other status counts as a pass.
    switch (glb_ListenerStatus.load()) {
        case kListenerNoPeer:
            Log(Tr(kNoPeerExternal));
            return PortTestOutcome::kFailed;
        case kListenerListening:
            Log("→Thread timeout err\r\n");
            return PortTestOutcome::kFailed;
    }
    glb_Settings.SetInt(kSetupTestKey, 1);
    Log(Tr(kPassed));
    return PortTestOutcome::kPassed;
}

void TestRun::CloseOnRouter() {
    if (!mapped_) return;
    DeletePortMapping(portText_, protocol_);
    mapped_ = false;
}

// FinishTestListener waits for the listener thread and joins it, so the port is free when the test
// returns.
PortTestOutcome TestRun::End(PortTestOutcome outcome) {
    CloseOnRouter();
    FinishTestListener();
    return outcome;
}

// Used when a step before the outside result cannot go on or the test was cancelled. kNotRun
// leaves SetupTest as it was.
PortTestOutcome TestRun::Fail() {
    if (g_cancelled) Log(Tr(kCancelled));
    CloseOnRouter();
    Log(Tr(kPortTestFailed));
    if (Ipv6Asked() && !g_cancelled) {
        Log(std::string("【IPv6】\r\n") +
            Tr("→IPv4のテストが途中で終わったため、IPv6のテストは行いません\r\n"));
    }
    return End(PortTestOutcome::kNotRun);
}

// Log and WaitWhileStatus are handed to the IPv6 check as callbacks, so it writes to the same log
// and sees the same cancel. It also reuses the server chosen for IPv4.
void TestRun::TestIpv6() {
    Ipv6CheckSteps steps;
    steps.log = [this](const std::string& text) { Log(text); };
    steps.waitWhileStatus = [this](int status, int ms) { return WaitWhileStatus(status, ms); };
    glb_Ipv6TestOutcome = CheckOverIpv6(ipv6_, protocol_, portText_, server_, steps);
    if (g_cancelled) Log(Tr(kCancelled));
}

// Example: IPv4 kPassed with an IPv6 failure gives kFailed, while an IPv4 kFailed stays kFailed.
// kNotTested also falls to the default, so a pass with an asked IPv6 half that never ran
// (cancelled) becomes kFailed.
PortTestOutcome TestRun::Combined(PortTestOutcome ipv4) const {
    switch (glb_Ipv6TestOutcome) {
        case Ipv6TestOutcome::kNotAsked:
        case Ipv6TestOutcome::kNotOffered:
        case Ipv6TestOutcome::kPassed:
            return ipv4;
        default:
            return ipv4 == PortTestOutcome::kPassed ? PortTestOutcome::kFailed : ipv4;
    }
}

void TestRun::ProbeOwnPorts() {
    WhoamiTarget target;
    // Without a whoami target derived from the server URL, no probe is made and seenPorts stays
    // empty.
    if (!WhoamiTargetOf(server_.url, &target)) return;
    Log(Tr("⑥回線の種類を調べます(テストサーバーに3回接続します)\r\n"));
    std::vector<SourcePortProbe> probes = AskFromOwnPorts(target, kSourcePortProbes, kWhoamiLimitMs,
                                                          [] { return g_cancelled.load(); });
    for (const SourcePortProbe& probe : probes) {
        Log(Format(Tr("→送信元ポート %s は、テストサーバーから %s に見えました\r\n"),
                   std::to_string(probe.localPort),
                   probe.seen.address + ":" + std::to_string(probe.seen.port)));
        facts_.seenPorts.push_back(probe.seen.port);
        // Each seen port is recorded. The address from the probes is used only when AskServer
        // found none.
        if (facts_.seenAddress.empty()) facts_.seenAddress = probe.seen.address;
    }
    if (probes.empty()) Log(Tr("→テストサーバーは送信元のアドレスとポートを返しませんでした\r\n"));
}

LineVerdict TestRun::JudgeTheLine(PortTestOutcome outcome) {
    facts_.reached = outcome == PortTestOutcome::kPassed;
    // An empty WAN answer still counts as the router having answered, but with wanAddress "".
    facts_.routerAnswered = glb_IgdState == 1 || glb_WanIPEmptyAnswer;
    facts_.wanAddress = glb_WanIPEmptyAnswer ? std::string() : glb_WanIP;
    facts_.mapped = mapped_;
    facts_.testedPort = Port();
    facts_.globalIpv6 = HoldsGlobalIpv6Address();
    // A server that gave no result (busy, refused, gone) has nothing to say
    // about this line either.
    if (outcome == PortTestOutcome::kFailed && serverAnswered_) ProbeOwnPorts();
    return JudgeLine(facts_);
}

PortTestOutcome TestRun::Run() {
    Log(Tr(kPortTestHeader));
    if (named_.empty()) {
        LogListUpdate();
    } else {
        Log(FillIn(Tr("[テストサーバー: %s]\r\n"), named_));
    }
    if (!PortValid()) return End(PortTestOutcome::kNotRun);
    if (Ipv6Asked()) Log("【IPv4】\r\n");
    if (!Udp() && !LocalCheck()) return Fail();
    OpenOnRouter();
    if (!Listen(Tr("④ ポート %s を(%s)listenします\r\n"), Udp(), "→bind err\r\n")) return Fail();
    PortTestOutcome outcome = OutsideCheck();
    // A kNotRun outcome here came through Fail after a cancel, which has already cleaned up and
    // logged.
    if (g_cancelled && outcome == PortTestOutcome::kNotRun) return outcome;
    LineVerdict verdict = JudgeTheLine(outcome);
    // The mapping is deleted before the IPv6 half and the closing message. End's second
    // CloseOnRouter then does nothing.
    CloseOnRouter();
    // The failure banner is logged for every outcome where no connection reached the listener; the
    // verdict text only for kFailed.
    if (glb_ListenerStatus != kListenerReached) Log(Tr(kPortTestFailed));
    if (outcome == PortTestOutcome::kFailed) Log(LineVerdictText(verdict));
    glb_LineVerdict = verdict;
    if (Ipv6Asked() && !g_cancelled) TestIpv6();
    // The list's closing message is used only when the server came from the list.
    std::string closing = named_.empty() ? FindListMessage("MES") : std::string();
    if (!closing.empty()) Log("\r\n\r\n" + closing);
    return End(Combined(outcome));
}

}  // namespace

PortTestOutcome PortOpenTest(const std::string& protocol, const std::string& portText,
                             const std::string& lanAddress, PortTestOutput& output,
                             const Ipv6TestPlan& ipv6) {
    Trace("PortOpenTest() S", protocol.c_str(), ReadPort(portText).value_or(0));
    g_cancelled = false;
    g_running = true;
    glb_LineVerdict = LineVerdict();
    // When IPv6 is asked, it starts as kNotTested, so Combined counts an IPv6 half that never ran
    // as a failure.
    glb_Ipv6TestOutcome = ipv6.kind == Ipv6TestPlan::kNotAsked ? Ipv6TestOutcome::kNotAsked
                                                               : Ipv6TestOutcome::kNotTested;
    PortTestOutcome outcome = TestRun(protocol, portText, lanAddress, output, ipv6).Run();
    g_running = false;
    Trace("PortOpenTest() E", protocol.c_str(), static_cast<int>(outcome));
    return outcome;
}

bool PortTestRunning() {
    return g_running;
}

void CancelPortTest() {
    g_cancelled = true;
}

// Also joins a listener thread left from an earlier test.
void ResetPortOpenTestForTests() {
    glb_LineVerdict = LineVerdict();
    glb_Ipv6TestOutcome = Ipv6TestOutcome::kNotAsked;
    g_running = false;
    g_cancelled = false;
    ResetTestListenerForTests();
}
