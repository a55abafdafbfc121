/*
 * Runs one HTTP exchange over TCP: connect by name with bounded lookup and connect, send the whole
 * request, then feed what arrives to an HttpAnswerReader until the answer is complete or broken,
 * the server closes, or the deadline passes. The send and receive loops both begin each pass with
 * a 1 ms sleep and a bounded message pump, and wait for the socket in 100 ms steps while pumping,
 * so the caller's events keep being dispatched. One Deadline bounds sending and receiving
 * together, and once connected the socket is closed on every path.
 */
#include "net/http_exchange.h"

#include <ctime>
#include <string>
#include <vector>

#include "foundation/port_list.h"
#include "foundation/pump.h"
#include "foundation/trace.h"
#include "net/deadline.h"
#include "net/http_answer_reader.h"
#include "net/http_date.h"
#include "net/timed_calls.h"
#include "platform/clock.h"

namespace {

using platform::Socket;
using platform::SocketEvent;

constexpr int kChunkBytes = 100000;
constexpr int kLookupLimitMs = 5000;
constexpr int kConnectLimitMs = 5000;
constexpr int kStepMs = 100;
constexpr int kLongWaitMs = 1000;
constexpr int kShortChunkPauseMs = 500;
constexpr int kRetryPauseMs = 100;
constexpr int kEventsPerPass = 100;
constexpr int kEarlyPasses = 2;

EventWait SocketWait(Socket socket, SocketEvent event) {
    return [socket, event](int ms) { return platform::SocketReady(socket, event, ms); };
}

// Waits up to limitMs in 100 ms steps for the event; a wait longer than a
// second counts as one more pass. False when the limit passed.
bool WaitForSocket(Socket socket, SocketEvent event, int limitMs, int& passes) {
    EventWait ready = SocketWait(socket, event);
    bool counted = false;
    // ready(0) only polls; with a limit of 0 and the socket not ready, the first check returns
    // false without sleeping.
    for (int waited = 0; !ready(0); waited += kStepMs) {
        if (waited >= limitMs) return false;
        PumpSleepFor(kStepMs, ready);
        // Tracing waited: the extra pass is counted once, after the sleep begun at waited 1000,
        // that is after about 1.1 s of waiting.
        if (waited + kStepMs > kLongWaitMs && !counted) {
            ++passes;
            counted = true;
        }
    }
    return true;
}

void StartPass(int& passes) {
    platform::SleepMs(1);
    PumpMessages(kEventsPerPass);
    ++passes;
}

Socket Connect(const char* host, const char* port) {
    if (!platform::WinsockStartup()) return platform::kNoSocket;
    uint32_t address = TimedResolve(host, nullptr, kLookupLimitMs);
    std::optional<int> portNumber = ReadPort(port ? port : "", PortListStyle::kStrict);
    if (address == 0 || !portNumber) return platform::kNoSocket;
    Socket socket = platform::TcpSocket();
    if (socket == platform::kNoSocket) return socket;
    if (TimedConnect(socket, address, *portNumber, kConnectLimitMs) != 0) {
        platform::CloseSocket(socket);
        return platform::kNoSocket;
    }
    return socket;
}

// True when every byte went out before the deadline.
bool SendAll(Socket socket, const char* data, int length, const Deadline& deadline, int& sent) {
    int passes = 0;
    while (sent < length && !deadline.Passed()) {
        StartPass(passes);
        if (!WaitForSocket(socket, SocketEvent::kWritable, deadline.LeftMs(), passes)) break;
        int chunk = length - sent < kChunkBytes ? length - sent : kChunkBytes;
        int n = platform::SocketSend(socket, data + sent, chunk);
        // passes counts StartPass calls plus long waits, so a send of 0 bytes is retried after 100
        // ms only in the first two passes when the waits were short; later, 0 or an error ends the
        // send.
        if (n == 0 && passes <= kEarlyPasses) {
            PumpSleep(kRetryPauseMs);
            continue;
        }
        if (n <= 0) break;
        sent += n;
        // A partial send means the buffer took less than offered, so the loop pauses up to 500 ms,
        // handing PumpSleepFor the writable check, before the next pass.
        if (n < chunk) PumpSleepFor(kShortChunkPauseMs, SocketWait(socket, SocketEvent::kWritable));
    }
    return sent >= length;
}

void ReceiveAnswer(Socket socket, const Deadline& deadline, HttpAnswerReader& reader) {
    std::vector<char> chunk(kChunkBytes);
    bool anyArrived = false;
    int passes = 0;
    while (!deadline.Passed()) {
        StartPass(passes);
        if (!WaitForSocket(socket, SocketEvent::kReadable, deadline.LeftMs(), passes)) return;
        int n = platform::SocketRecv(socket, chunk.data(), kChunkBytes);
        if (n == platform::kRecvLater) continue;
        // Before any byte has arrived, 0 or an error in the early passes is retried after 100 ms
        // rather than taken as the end.
        if (n <= 0 && passes <= kEarlyPasses && !anyArrived) {
            PumpSleep(kRetryPauseMs);
            continue;
        }
        // Once bytes came, 0 is the server's close, and TakeClose decides whether that completes
        // the answer.
        if (n == 0) reader.TakeClose();
        if (n <= 0) return;
        anyArrived = true;
        if (reader.Take(chunk.data(), n)) return;
        if (n < kChunkBytes) {
            PumpSleepFor(kShortChunkPauseMs, SocketWait(socket, SocketEvent::kReadable));
        }
    }
}

void StampBody(MemFile* body, HttpAnswerReader& reader) {
    const char* lastModified = reader.headers().Get("Last-Modified");
    // A Last-Modified date stamps the buffer; without one, the current time is used only when a
    // nonzero Content-Length came.
    if (*lastModified) {
        MemSetWriteTime(body, DateTextToFileTime(lastModified));
    } else if (reader.contentLength() != 0) {
        MemSetWriteTime(body, std::time(nullptr));
    }
}

}  // namespace

int HttpExchange(const char* host, const char* port, MemFile* request, MemFile* body, int limitMs,
                 HttpResultInfo* info) {
    Trace("HttpExchange() S", host ? host : "", 0);
    if (info) info->requestLength = static_cast<int>(MemLength(request));
    // An empty request is not sent: no connection is made and the result is -1.
    Socket socket = MemLength(request) > 0 ? Connect(host, port) : platform::kNoSocket;
    if (socket == platform::kNoSocket) {
        Trace("HttpExchange() connect error", host ? host : "", platform::LastSocketError());
        return -1;
    }
    // The form that connects by name always reads with lenient framing.
    return HttpExchangeOn(socket, host, request, body, limitMs, HttpFraming::kLenient, info);
}

int HttpExchangeOn(platform::Socket socket, const char* host, MemFile* request, MemFile* body,
                   int limitMs, HttpFraming framing, HttpResultInfo* info) {
    int length = static_cast<int>(MemLength(request));
    if (info) info->requestLength = length;
    // The deadline starts after connecting, so the lookup and connect limits come on top of
    // limitMs.
    Deadline deadline(limitMs);
    int sent = 0;
    bool allSent = SendAll(socket, MemData(request), length, deadline, sent);
    if (info) info->sent = sent;
    if (!allSent) {
        platform::CloseSocket(socket);
        Trace("HttpExchange() send error", host, sent);
        return -1;
    }
    HttpAnswerReader reader(body, framing);
    ReceiveAnswer(socket, deadline, reader);
    platform::CloseSocket(socket);
    if (info) info->received = reader.received();
    // A broken answer returns 0 before the body is stamped or the info's headers, length and
    // complete flag are filled.
    if (reader.Broken()) {
        Trace("HttpExchange() answer over its cap", host, reader.received());
        return 0;
    }
    StampBody(body, reader);
    int status = reader.headers().GetInt("Return-Code");
    if (info) {
        info->contentLength = reader.contentLength();
        info->headers = reader.headers();
        info->complete = reader.Complete();
    }
    Trace("HttpExchange() E", host, status);
    return status;
}
