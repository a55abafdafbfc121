/*
 * Sends a GET or POST over a socket it opens itself, under one Deadline built from the request's
 * time limit. OwnHttpSend checks the method, headers and URL, PeerAddress finds a numeric address,
 * Connect polls a pending connect, and Exchange writes the composed text and reads the answer
 * through HttpExchangeOn. Each step reads the time left from the same deadline, so lookup and
 * connect use up time the exchange would otherwise get. RouterHttpSend picks this client or the
 * library's by a process-wide atomic setting.
 */
#include "net/router_http.h"

#include <arpa/inet.h>

#include <atomic>

#include "foundation/memfile.h"
#include "net/deadline.h"
#include "net/http_exchange.h"
#include "net/http_url.h"
#include "net/timed_calls.h"
#include "platform/clock.h"

namespace {

using platform::XmlHttpResult;

constexpr int kLookupLimitMs = 5000;
// Connect polls in steps of at most 100 ms, so the deadline is checked between them.
constexpr int kConnectStepMs = 100;

// Atomic, so one thread can choose the carrier while others are sending.
std::atomic<RequestCarrier> g_carrier{RequestCarrier::kHttpLibrary};

bool HasLineBreak(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

// Builds the whole request text at once; the caller's headers follow Host and Accept as given,
// each ended by CRLF.
std::string ComposeRequest(const platform::XmlHttpRequest& request, const HttpUrlParts& url) {
    std::string text = request.method + " " + url.target + " HTTP/1.1\r\nHost: " + url.hostHeader +
                       "\r\nAccept: */*\r\n";
    for (const std::string& line : request.headers) text += line + "\r\n";
    // Only POST gets a Content-Length and a body; a GET's body is not sent.
    if (request.method == "POST")
        text += "Content-Length: " + std::to_string(request.body.size()) + "\r\n";
    // The socket serves a single exchange, so the router is asked to end the connection after its
    // answer.
    text += "Connection: close\r\n\r\n";
    if (request.method == "POST") text += request.body;
    return text;
}

// The numeric address to connect to: the IPv6 literal, the dotted IPv4
// address, or the first IPv4 address of the name. "" when there is none.
std::string PeerAddress(const HttpUrlParts& url, bool ipv6Only, const Deadline& deadline) {
    // An IPv6 literal needs no lookup; names are resolved to IPv4 only, so an ipv6Only request
    // that names a host gets no address.
    if (url.ipv6Literal) return url.host;
    if (ipv6Only) return std::string();
    // The lookup gets the smaller of the time left and 5 s: with 12 s left it gets 5 s, with 3 s
    // left it gets 3 s, and with none left no lookup is tried.
    int limit = deadline.LeftMs() < kLookupLimitMs ? deadline.LeftMs() : kLookupLimitMs;
    uint32_t address = limit > 0 ? TimedResolve(url.host.c_str(), nullptr, limit) : 0;
    // TimedResolve gives 0 both on failure and on timeout; OwnHttpSend tells the two apart by the
    // deadline.
    if (address == 0) return std::string();
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

// A connected socket, or kNoSocket with the reason in error.
platform::Socket Connect(const std::string& address, const HttpUrlParts& url,
                         const std::string& source, const Deadline& deadline, std::string& error) {
    platform::Socket socket = platform::kNoSocket;
    // ConnectStartNumeric gives 0 when connected, 1 while the connect is pending, and other values
    // on failure; once the socket turns writable, ConnectResult gives the final value.
    int started = platform::ConnectStartNumeric(address, url.port, source, &socket);
    while (started == 1 && deadline.LeftMs() > 0) {
        int step = deadline.LeftMs() < kConnectStepMs ? deadline.LeftMs() : kConnectStepMs;
        if (platform::SocketReady(socket, platform::SocketEvent::kWritable, step))
            started = platform::ConnectResult(socket);
    }
    // Leaving the loop with 1 means the deadline ran out while the connect was still pending.
    if (started == 0) return socket;
    error = started == 1 ? "connect timed out" : "cannot connect to " + address;
    platform::CloseSocket(socket);
    return platform::kNoSocket;
}

XmlHttpResult Exchange(platform::Socket socket, const HttpUrlParts& url, const std::string& text,
                       const Deadline& deadline, platform::XmlHttpAnswer& answer) {
    // Both buffers are memory files opened for writing, the request's sized from its length; both
    // are closed before the result is decided.
    MemFile* sent = MemOpen(std::to_string(text.size() + 1).c_str(), "mw");
    MemWrite(sent, text.data(), text.size());
    MemFile* body = MemOpen("10000", "mw");
    HttpResultInfo info;
    int status = HttpExchangeOn(socket, url.host.c_str(), sent, body, deadline.LeftMs(),
                                HttpFraming::kStrict, &info);
    answer.body.assign(MemData(body), MemLength(body));
    MemClose(body);
    MemClose(sent);
    // A positive status counts only when the framing found the answer complete; on every other
    // path the body is cleared, so callers get no partial answer.
    if (status > 0 && info.complete) {
        answer.status = status;
        return XmlHttpResult::kOk;
    }
    answer.body.clear();
    if (status < 0) {
        answer.error = "the request could not be sent";
        return XmlHttpResult::kSendFailed;
    }
    // With time still left, an incomplete answer is reported as kNoAnswer rather than kTimedOut.
    bool late = deadline.LeftMs() == 0;
    answer.error = late ? "the time limit passed" : "no complete answer";
    return late ? XmlHttpResult::kTimedOut : XmlHttpResult::kNoAnswer;
}

}  // namespace

XmlHttpResult OwnHttpSend(const platform::XmlHttpRequest& request,
                          platform::XmlHttpAnswer& answer) {
    // Cleared first so that no field from an earlier call survives any return path.
    answer = platform::XmlHttpAnswer();
    Deadline deadline(request.timeLimitMs);
    HttpUrlParts url;
    bool methodKnown = request.method == "GET" || request.method == "POST";
    bool headersClean = true;
    // A header holding CR or LF would end its line early and add lines of its own to the request,
    // so any such header refuses the whole request.
    for (const std::string& line : request.headers) headersClean &= !HasLineBreak(line);
    if (!methodKnown || !headersClean || !SplitHttpUrl(request.url, &url)) {
        answer.error = "refused URL or request: " + request.url;
        return XmlHttpResult::kRefused;
    }
    std::string address = PeerAddress(url, request.ipv6Only, deadline);
    if (address.empty()) {
        answer.error = "no address for " + url.host;
        // With no time left the result is kTimedOut, even if the lookup failed for another reason.
        return deadline.LeftMs() == 0 ? XmlHttpResult::kTimedOut : XmlHttpResult::kSendFailed;
    }
    platform::Socket socket = Connect(address, url, request.sourceAddress, deadline, answer.error);
    if (socket == platform::kNoSocket)
        return deadline.LeftMs() == 0 ? XmlHttpResult::kTimedOut : XmlHttpResult::kSendFailed;
    return Exchange(socket, url, ComposeRequest(request, url), deadline, answer);
}

void SetRequestCarrier(RequestCarrier carrier) {
    g_carrier = carrier;
}

RequestCarrier ChosenRequestCarrier() {
    return g_carrier;
}

XmlHttpResult RouterHttpSend(const platform::XmlHttpRequest& request,
                             platform::XmlHttpAnswer& answer) {
    // Read on every call, so a change of carrier applies from the next request on.
    if (ChosenRequestCarrier() == RequestCarrier::kOwnClient) return OwnHttpSend(request, answer);
    return platform::XmlHttpSend(request, answer);
}
