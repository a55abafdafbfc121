/*
 * Runs the IPv6 step of the port-open test in a fixed order. It listens on the port at the plan's
 * address, asks the test server over IPv6 to connect back, waits for the listener to see the peer,
 * then judges. Ipv6Check keeps references to the plan and to the caller's log and wait callbacks,
 * so it lives only for one CheckOverIpv6 call. The verdict and address are stored only once the
 * server has answered the request. Earlier exits clear any stored verdict. A wait cancelled after
 * the request returns kNotTested and leaves the settings as they were.
 */
#include "porttest/ipv6_port_check.h"

#include <cstdio>

#include "foundation/ip_protocol.h"
#include "foundation/mbs.h"
#include "foundation/port_list.h"
#include "foundation/settings.h"
#include "foundation/text_catalogue.h"
#include "foundation/trace.h"
#include "porttest/ipv6_page.h"
#include "porttest/port_open_check.h"
#include "porttest/probe_listener.h"

namespace {

constexpr int kListenWaitMs = 5000;
constexpr int kTcpServerLimitMs = 5000;
// This is the server's request limit, which is shorter for UDP than for TCP.
constexpr int kUdpServerLimitMs = 2000;

const char* const kNoPeerIpv6 = TrKey(
    "→no accept timeout(IPv6で外部接続に失敗しました)\r\n【可能性１】FWがブロックしている\r\n"
    "【可能性２】ルーターのIPv6ファイアウォールにピンホールが開いていない"
    "(設定/IPv6=onで/openするとピンホールが開きます)\r\n");
const char* const kIpv6Failed = TrKey("×IPv6のテストに失敗しました\r\n");

// Fills up to three %s slots, and snprintf cuts off any text beyond 511 bytes.
std::string Format(const char* pattern, const std::string& a, const std::string& b = "",
                   const std::string& c = "") {
    char text[512];
    std::snprintf(text, sizeof text, pattern, a.c_str(), b.c_str(), c.c_str());
    return text;
}

class Ipv6Check {
  public:
    Ipv6Check(const Ipv6TestPlan& plan, const std::string& protocol, const std::string& portText,
              const Ipv6CheckSteps& steps)
        : plan_(plan), protocol_(protocol), portText_(portText), steps_(steps) {}

    Ipv6TestOutcome Run(const ServerAsked& server);

  private:
    bool Listen();
    Ipv6TestOutcome NotTested(const std::string& line);
    Ipv6TestOutcome Failed(const std::string& line);
    Ipv6TestOutcome Verdict(const Ipv6Page& page, const std::string& host,
                            const ServerAsked& server, Ipv6PageResult result);
    // Any protocol that does not parse as TCP is treated as UDP.
    bool Udp() const { return ParseIpProtocol(protocol_) != IpProtocol::kTcp; }

    const Ipv6TestPlan& plan_;
    std::string protocol_;
    std::string portText_;
    const Ipv6CheckSteps& steps_;
};

bool Ipv6Check::Listen() {
    steps_.log(Format(Tr("⑦ ポート %s を(%s)IPv6アドレス %s でlistenします\r\n"), portText_,
                      protocol_, plan_.address));
    // A port text that does not parse makes the listener use port 0.
    StartTestListener(Udp(), ReadPort(portText_).value_or(0), plan_.address);
    // Waits up to 5000 ms for the listener thread to leave the not-started state. A false result
    // means the test was cancelled.
    if (!steps_.waitWhileStatus(kListenerNotStarted, kListenWaitMs)) return false;
    switch (glb_ListenerStatus.load()) {
        case kListenerNoSocket:
            steps_.log("→WSAStartup err\r\n");
            break;
        case kListenerNoBind:
            steps_.log(Tr("→bind err(指定のポートは、他のソフトがlistenしてます)\r\n"));
            break;
        case kListenerNotStarted:
            steps_.log("→Thread timeout err\r\n");
            break;
        default:
            steps_.log("→listen OK\r\n");
    }
    // The test goes on only if the listener is listening; the other statuses have already been
    // logged above.
    return glb_ListenerStatus == kListenerListening;
}

Ipv6TestOutcome Ipv6Check::NotTested(const std::string& line) {
    // Not tested means there is no verdict at all, so any verdict stored by an earlier test is
    // cleared.
    ForgetIpv6Verdict();
    if (!line.empty()) steps_.log(line);
    steps_.log(Tr(kIpv6Failed));
    return Ipv6TestOutcome::kNotTested;
}

Ipv6TestOutcome Ipv6Check::Failed(const std::string& line) {
    // Failed keeps the -1 that Verdict has already stored.
    steps_.log(line);
    steps_.log(Tr(kIpv6Failed));
    return Ipv6TestOutcome::kFailed;
}

Ipv6TestOutcome Ipv6Check::Verdict(const Ipv6Page& page, const std::string& host,
                                   const ServerAsked& server, Ipv6PageResult result) {
    // Failed is stored first, together with the address, so every early return below leaves a
    // failed verdict. Only a full pass overwrites it with 1.
    glb_Settings.SetInt(kSetupTestIpv6Key, -1);
    glb_Settings.Set(kSetupTestIpv6AddressKey, plan_.address);
    if (result == Ipv6PageResult::kNoConnection) {
        Trace("PortOpenTest() IPv6 request failed", page.error);
        return Failed(Format(Tr("→IPv6でテストサーバー(%s)に接続できませんでした\r\n"), host));
    }
    ServerAnswer answer = ReadServerAnswer(server, page.status, page.body, std::string());
    if (answer.kind != ServerAnswerKind::kAnswered) return Failed(ServerAnswerLine(answer, host));
    // Once the server has answered, a listener that never saw a peer, or one that is still
    // listening after the wait, means the port was not reached.
    switch (glb_ListenerStatus.load()) {
        case kListenerNoPeer:
            return Failed(Tr(kNoPeerIpv6));
        case kListenerListening:
            return Failed("→Thread timeout err\r\n");
    }
    glb_Settings.SetInt(kSetupTestIpv6Key, 1);
    steps_.log(Tr("→IPv6 外部接続 OK\r\n○IPv6のテストに成功しました\r\n"));
    return Ipv6TestOutcome::kPassed;
}

Ipv6TestOutcome Ipv6Check::Run(const ServerAsked& server) {
    steps_.log("【IPv6】\r\n");
    // Any plan other than kTest ends here. kNotOffered keeps its own outcome, while kCannotTest
    // and kNotAsked both report kNotTested.
    if (plan_.kind != Ipv6TestPlan::kTest) {
        ForgetIpv6Verdict();
        steps_.log("→" + JoinTexts(plan_.reason, Tr("(IPv6のテストは行いません)")) + "\r\n");
        return plan_.kind == Ipv6TestPlan::kNotOffered ? Ipv6TestOutcome::kNotOffered
                                                       : Ipv6TestOutcome::kNotTested;
    }
    if (!Listen()) return NotTested("");
    steps_.log(Tr("⑧IPv6で外部接続を試みます\r\n"));
    if (server.url.empty()) return NotTested(Tr(kNoTestServerLine));
    const std::string& url = server.url;
    std::string host = UrlHost(url);
    Ipv6Page page;
    Ipv6PageResult result =
        FetchPageOverIpv6(url, plan_.address, Udp() ? kUdpServerLimitMs : kTcpServerLimitMs, &page);
    if (result == Ipv6PageResult::kNoIpv6Address) {
        return NotTested(Format(
            Tr("→テストサーバー(%s)のIPv6アドレスが見つからないため、IPv6ではテストできません\r\n"),
            host));
    }
    // Gives the server's connection up to 5000 ms to reach the listener. A cancelled wait returns
    // without a verdict.
    if (!steps_.waitWhileStatus(kListenerListening, kListenWaitMs)) {
        return Ipv6TestOutcome::kNotTested;
    }
    return Verdict(page, host, server, result);
}

}  // namespace

const char* Ipv6TestWord(Ipv6TestOutcome outcome) {
    switch (outcome) {
        case Ipv6TestOutcome::kNotOffered:
            return "not-offered";
        case Ipv6TestOutcome::kNotTested:
            return "not-tested";
        case Ipv6TestOutcome::kPassed:
            return "passed";
        case Ipv6TestOutcome::kFailed:
            return "failed";
        case Ipv6TestOutcome::kNotAsked:
            break;
    }
    return "";
}

Ipv6TestOutcome CheckOverIpv6(const Ipv6TestPlan& plan, const std::string& protocol,
                              const std::string& portText, const ServerAsked& server,
                              const Ipv6CheckSteps& steps) {
    return Ipv6Check(plan, protocol, portText, steps).Run(server);
}

void ForgetIpv6Verdict() {
    for (const char* key : {kSetupTestIpv6Key, kSetupTestIpv6AddressKey}) {
        // Only keys that hold a value are written, so a test with nothing stored leaves the
        // settings untouched.
        if (*glb_Settings.Get(key) != '\0') glb_Settings.Set(key, "");
    }
}
