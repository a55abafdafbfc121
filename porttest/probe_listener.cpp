/*
 * Runs the one-shot listener of the port test on its own thread. StartTestListener ends any
 * earlier listener, binds TCP or UDP, and waits up to 2 s for one connection or datagram. Progress
 * is published only through glb_ListenerStatus: kListenerNotStarted until bound, the platform's
 * result code when binding fails, kListenerListening while waiting, then kListenerReached or
 * kListenerNoPeer. FinishTestListener pumps messages until the thread is done and joins it.
 */
#include "porttest/probe_listener.h"

#include <thread>

#include "foundation/pump.h"
#include "platform/clock.h"
#include "platform/probe_listen.h"

std::atomic<int> glb_ListenerStatus{kListenerNotStarted};

const char kListenerReply[] = "HTTP/1.0 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\nOK";

namespace {

using platform::Socket;
using platform::SocketEvent;

// 20 steps of 100 ms: each wait lasts at most 2 s.
constexpr int kTries = 20;
constexpr int kStepMs = 100;
constexpr int kSettleMs = 500;
constexpr int kRequestBytes = 6000;
constexpr int kPollSliceMs = 10;

std::thread g_thread;
std::atomic<bool> g_running{false};

// Up to 20 steps of 100 ms; true as soon as the socket has the event.
bool WaitFor(Socket socket, SocketEvent event) {
    for (int i = 0; i < kTries; ++i) {
        if (platform::SocketReady(socket, event, kStepMs)) return true;
    }
    return false;
}

// Binds the port; the status tells a failure.
Socket Bind(platform::ListenKind kind, int port, const std::string& ipv6Address) {
    Socket socket = platform::kNoSocket;
    int result = platform::OpenTestListener(kind, port, &socket, ipv6Address);
    // Any result other than kListenOk is stored as the status as is. The thread then ends without
    // reaching kListenerListening.
    if (result != platform::kListenOk) glb_ListenerStatus = result;
    return socket;
}

// Takes the request (unread) and sends the fixed answer.
void Answer(Socket connection) {
    // Waits 500 ms before reading. Up to 6000 request bytes are read and discarded.
    platform::SleepMs(kSettleMs);
    if (WaitFor(connection, SocketEvent::kReadable)) {
        char request[kRequestBytes];
        platform::SocketRecv(connection, request, kRequestBytes);
    }
    if (WaitFor(connection, SocketEvent::kWritable)) {
        // Content-Length 2 matches the body "OK"; the terminating NUL of the array is not sent.
        platform::SocketSend(connection, kListenerReply, sizeof kListenerReply - 1);
    }
    platform::ShutdownSocket(connection);
    platform::CloseSocket(connection);
}

void ListenTcp(int port, const std::string& ipv6Address) {
    Socket listener = Bind(platform::ListenKind::kTcp, port, ipv6Address);
    if (listener == platform::kNoSocket) return;
    glb_ListenerStatus = kListenerListening;
    Socket connection = platform::kNoSocket;
    if (WaitFor(listener, SocketEvent::kReadable)) connection = platform::TcpAccept(listener);
    if (connection == platform::kNoSocket) {
        platform::CloseSocket(listener);
        glb_ListenerStatus = kListenerNoPeer;
        return;
    }
    Answer(connection);
    platform::CloseSocket(listener);
    // Reached is set only after the reply is sent, so a local HTTP request has its answer before
    // the test sees the port as reached.
    glb_ListenerStatus = kListenerReached;
}

// The datagram is not read: that one came is all the test needs.
void ListenUdp(int port, const std::string& ipv6Address) {
    Socket socket = Bind(platform::ListenKind::kUdp, port, ipv6Address);
    if (socket == platform::kNoSocket) return;
    glb_ListenerStatus = kListenerListening;
    bool came = WaitFor(socket, SocketEvent::kReadable);
    // After a datagram, the socket stays open 500 ms before it is closed.
    if (came) platform::SleepMs(kSettleMs);
    platform::CloseSocket(socket);
    glb_ListenerStatus = came ? kListenerReached : kListenerNoPeer;
}

}  // namespace

void StartTestListener(bool udp, int port, const std::string& ipv6Address) {
    // The earlier thread is joined first, since assigning to a joinable std::thread terminates the
    // program. g_running is set before the new thread starts, so FinishTestListener waits even if
    // it runs before the thread does.
    FinishTestListener();
    glb_ListenerStatus = kListenerNotStarted;
    g_running = true;
    g_thread = std::thread([udp, port, ipv6Address] {
        if (udp) {
            ListenUdp(port, ipv6Address);
        } else {
            ListenTcp(port, ipv6Address);
        }
        g_running = false;
    });
}

void FinishTestListener() {
    if (!g_thread.joinable()) return;
    while (g_running) {
        PumpSleepFor(kStepMs, [](int ms) {
            for (int waited = 0; waited < ms && g_running; waited += kPollSliceMs) {
                platform::SleepMs(kPollSliceMs);
            }
            return !g_running;
        });
    }
    g_thread.join();
}

void ResetTestListenerForTests() {
    // Joins without pumping messages.
    if (g_thread.joinable()) g_thread.join();
    glb_ListenerStatus = kListenerNotStarted;
}
