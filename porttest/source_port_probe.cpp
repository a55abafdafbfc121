/*
 * Learns which address and TCP source port a test server sees by connecting from chosen local
 * ports to its whoami page and reading back the "seen:" line. WhoamiTargetOf derives that page
 * from a probe URL. AskFromOwnPorts resolves the host once, then binds random ports whose Psid
 * values all differ, and sends an HTTP/1.0 GET on each. Every wait runs in 100 ms steps, with
 * pending events dispatched between them.
 */
#include "porttest/source_port_probe.h"

#include <cerrno>

#include "foundation/port_list.h"
#include "foundation/pump.h"
#include "foundation/trace.h"
#include "net/timed_calls.h"
#include "net/url.h"
#include "platform/socket.h"

namespace {

constexpr char kWhoami[] = "whoami";
constexpr int kResolveLimitMs = 5000;
constexpr int kStepMs = 100;
constexpr int kEventsPerStep = 50;
constexpr size_t kMaxAnswer = 4096;
constexpr int kBindTries = 20;
constexpr int kPsidShift = 4;
constexpr int kPsidMask = 0xFF;

using platform::Socket;

// Bits 4 to 11 of the port: 40000 (0x9C40) gives 0xC4, which is 196.
int Psid(int port) {
    return (port >> kPsidShift) & kPsidMask;
}

// Only steps in which the socket is not writable use up budget, and what is left passes to
// ReadAnswer through the pointer. Returns false on a send error, or when the budget ends with
// bytes still unsent.
bool SendAll(Socket socket, const std::string& request, int* budgetMs) {
    size_t sent = 0;
    while (sent < request.size() && *budgetMs > 0) {
        if (!platform::SocketReady(socket, platform::SocketEvent::kWritable, kStepMs)) {
            PumpMessages(kEventsPerStep);
            *budgetMs -= kStepMs;
            continue;
        }
        int n = platform::SocketSend(socket, request.data() + sent,
                                     static_cast<int>(request.size() - sent));
        if (n < 0) return false;
        sent += static_cast<size_t>(n);
    }
    return sent == request.size();
}

// The answer up to the peer's close, kMaxAnswer bytes or the end of the budget.
std::string ReadAnswer(Socket socket, int budgetMs) {
    std::string answer;
    char buffer[1024];
    // Every step costs 100 ms of budget, whether data came or not. A last 1024-byte read can pass
    // kMaxAnswer, so the result is cut: 4000 + 1024 bytes give 4096.
    for (; budgetMs > 0 && answer.size() < kMaxAnswer; budgetMs -= kStepMs) {
        if (platform::SocketReady(socket, platform::SocketEvent::kReadable, kStepMs)) {
            int n = platform::SocketRecv(socket, buffer, sizeof buffer);
            if (n == 0 || n == -1) break;
            if (n > 0) answer.append(buffer, static_cast<size_t>(n));
        }
        PumpMessages(kEventsPerStep);
    }
    return answer.substr(0, kMaxAnswer);
}

// One connection from localPort: 1 with seen filled, 0 when the port is in
// use here, -1 when the exchange failed.
int AskOnce(const WhoamiTarget& target, uint32_t address, int localPort, int limitMs,
            SeenEnd* seen) {
    Socket socket = platform::TcpSocket();
    if (socket == platform::kNoSocket) return -1;
    int bound = platform::BindLocalPort(socket, localPort);
    int result = -1;
    // A port already in use here returns 0, so the caller draws another. Any other bind failure, a
    // failed connect or send, or an answer without a seen line gives -1. The socket is closed on
    // every path.
    if (bound == EADDRINUSE) {
        result = 0;
    } else if (bound == 0 &&
               TimedConnect(socket, address, *ReadPort(target.port), limitMs) == 0) {
        std::string request = "GET " + target.path + " HTTP/1.0\r\nHost: " + target.host +
                              "\r\nConnection: close\r\n\r\n";
        int budget = limitMs;
        if (SendAll(socket, request, &budget) && FindSeenLine(ReadAnswer(socket, budget), seen)) {
            result = 1;
        }
    }
    platform::CloseSocket(socket);
    return result;
}

}  // namespace

bool WhoamiTargetOf(const std::string& probeUrl, WhoamiTarget* target) {
    if (probeUrl.compare(0, 7, "http://") != 0) return false;
    ParsedUrl url = ParseUrl(probeUrl.c_str(), "80");
    if (url.host.empty() || !ReadPort(url.port, PortListStyle::kStrict)) return false;
    // Drops the query and swaps the last path segment for "whoami":
    // "/cgi-bin/port_scan.php?port=80" becomes "/cgi-bin/whoami". A path with no "/" gives
    // "whoami" alone.
    std::string path = url.path.substr(0, url.path.find('?'));
    target->host = url.host;
    target->port = url.port;
    target->path = path.substr(0, path.rfind('/') + 1) + kWhoami;
    return true;
}

int PickSourcePort(const std::vector<int>& taken, std::mt19937& random) {
    std::uniform_int_distribution<int> ports(32768, 65535);
    // Draws until the port's Psid differs from that of every taken port. The range covers all 256
    // values, and AskFromOwnPorts passes at most 19 ports, so a draw always fits.
    for (;;) {
        int port = ports(random);
        bool distinct = true;
        for (int other : taken) distinct = distinct && Psid(other) != Psid(port);
        if (distinct) return port;
    }
}

std::vector<SourcePortProbe> AskFromOwnPorts(const WhoamiTarget& target, int count, int limitMs,
                                             const std::function<bool()>& stop) {
    std::vector<SourcePortProbe> answers;
    uint32_t address = TimedResolve(target.host.c_str(), nullptr, kResolveLimitMs);
    if (address == 0) return answers;
    std::mt19937 random(std::random_device{}());
    std::vector<int> used;
    // tries also counts ports found in use, so there are at most 20 bind attempts. The first
    // failed exchange ends the run with the answers gathered so far, and only answered ports go
    // into used.
    for (int tries = 0; static_cast<int>(answers.size()) < count && tries < kBindTries; ++tries) {
        if (stop()) break;
        SourcePortProbe probe;
        probe.localPort = PickSourcePort(used, random);
        int result = AskOnce(target, address, probe.localPort, limitMs, &probe.seen);
        if (result < 0) break;
        if (result == 0) continue;
        Trace("AskFromOwnPorts() seen", probe.seen.address, probe.seen.port);
        used.push_back(probe.localPort);
        answers.push_back(probe);
    }
    return answers;
}
