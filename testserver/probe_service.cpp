/*
 * Serves the test over one epoll loop thread plus a pool of probe threads. The loop accepts
 * connections, collects request heads, and answers refusals, errors and whoami itself. It hands
 * each probe as a Job to jobs_ under poolMutex_. A worker runs the probe, sends the page, puts the
 * connection in finished_ and writes the eventfd. The loop then registers that descriptor again
 * and drains it. connections_, perAddress_ and the timer deques are changed by the loop thread
 * and, once it is joined, by Stop.
 */
#include "testserver/probe_service.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <system_error>

#include "testserver/special_target.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSendMs = 2000;
constexpr int kLingerMs = 500;
constexpr int kAcceptBackoffMs = 100;
constexpr int kTickMs = 1000;
constexpr int kReservedFiles = 10;  // standard streams, listener, epoll, eventfd, log, spare
// The most events taken per epoll_wait, and also the most connections accepted for one listener
// event.
constexpr int kEvents = 64;

// The client compares raw bytes: the expected reply text must stay in Shift_JIS.
const char kPageStart[] = "<html><head><meta charset=\"Shift_JIS\"></head><body>あなたの";

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
        .count();
}

// Whole seconds in UTC, ISO 8601 style, for the start of each log line.
std::string UtcNow() {
    std::time_t now = std::time(nullptr);
    std::tm utc;
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// Any status not listed, 503 included, gets "Service Unavailable".
const char* Reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 408:
            return "Request Timeout";
        case 413:
            return "Payload Too Large";
        case 429:
            return "Too Many Requests";
        case 505:
            return "HTTP Version Not Supported";
    }
    return "Service Unavailable";
}

bool Busy(int status) {
    return status == 429 || status == 503;
}

bool IsRefusal(int status) {
    return Busy(status) || status == 403;
}

// A refused request, answered busy (429, 503) or refused (403), says so in
// the ASCII result line as a probe page does.
std::string RefusalResult(int status) {
    // 403 gets "result: refused", 429 and 503 get "result: busy", and every other status gets
    // nothing.
    if (status == 403) return "result: refused\n";
    return Busy(status) ? "result: busy\n" : "";
}

// Content-Length counts the body plus the refusal line. For 429 with "Too Many Requests\n" that is
// 18 + 13 = 31 bytes. Every answer is HTTP/1.0 with Connection: close and is labelled Shift_JIS.
std::string Response(int status, const std::string& body, const char* type) {
    // The per-minute budget has room again within a minute.
    std::string retry = Busy(status) ? "\r\nRetry-After: 60" : "";
    std::string whole = body + RefusalResult(status);
    return "HTTP/1.0 " + std::to_string(status) + " " + Reason(status) +
           "\r\nContent-Type: " + type +
           "; charset=Shift_JIS\r\nContent-Length: " + std::to_string(whole.size()) + retry +
           "\r\nConnection: close\r\n\r\n" + whole;
}

// Sends all of bytes within kSendMs (a probe thread's answer).
void SendAll(int fd, const std::string& bytes) {
    // Runs on a probe thread, so blocking here never holds up the loop. A partial send is resumed,
    // and poll timeouts or errors just loop until the deadline. Any send error other than EAGAIN
    // or EINTR gives up at once.
    size_t sent = 0;
    int64_t end = NowMs() + kSendMs;
    while (sent < bytes.size() && NowMs() < end) {
        pollfd entry{fd, POLLOUT, 0};
        if (poll(&entry, 1, static_cast<int>(std::max<int64_t>(end - NowMs(), 0))) <= 0) continue;
        ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EINTR) return;
        if (n > 0) sent += static_cast<size_t>(n);
    }
}

// Drops what the client has sent so far, so that the answer that follows is
// not lost to a reset when the connection is closed.
void DropInput(int fd) {
    // Non-blocking and bounded: at most 8 reads of 1024 bytes, so no more than 8 KiB is discarded,
    // and it stops at the first read that returns nothing.
    char buffer[1024];
    for (int i = 0; i < 8 && recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0; ++i) {
    }
}

// The 16 key bytes, NULs included, are used as the perAddress_ map key.
std::string KeyText(const PeerAddress& peer) {
    AddressKey key = KeyOf(peer);
    return std::string(reinterpret_cast<const char*>(key.bytes), sizeof key.bytes);
}

// "result: not-reached": the verdict with a hyphen for its blank.
std::string ResultLine(std::string verdict) {
    std::replace(verdict.begin(), verdict.end(), ' ', '-');
    return "result: " + verdict + "\n";
}

std::string SeenLine(const PeerAddress& peer) {
    return "seen: " + peer.Text() + " " + std::to_string(peer.port) + "\n";
}

}  // namespace

// Half of the descriptors left after kReservedFiles go to concurrent probes, and open connections
// get what is left after that. Example: openFiles 1024 gives usable 1014 and concurrent
// min(maxConcurrent, 507). At openFiles 5, usable is held at 2, so concurrent and connections both
// become 1.
std::string FitToOpenFiles(long openFiles, TestServerOptions* options) {
    long usable = std::max(openFiles - kReservedFiles, 2L);
    int concurrent = static_cast<int>(std::min<long>(options->maxConcurrent, usable / 2));
    int connections =
        static_cast<int>(std::min<long>(options->maxConnections, usable - concurrent));
    // When nothing had to be lowered, options stay untouched and no note is given.
    if (concurrent == options->maxConcurrent && connections == options->maxConnections) return "";
    std::string line = "open-file limit " + std::to_string(openFiles) + ": --max-concurrent " +
                       std::to_string(options->maxConcurrent) + " lowered to " +
                       std::to_string(concurrent) + ", open connections to " +
                       std::to_string(connections);
    options->maxConcurrent = std::max(concurrent, 1);
    options->maxConnections = std::max(connections, 1);
    return line;
}

TestServer::TestServer(const TestServerOptions& options)
    : options_(options), rate_(options.perMinute) {}

TestServer::~TestServer() {
    Stop();
}

// The listening socket is non-blocking. IPV6_V6ONLY is turned off, so an IPv6 listener such as
// [::] also accepts IPv4 clients as mapped addresses. getsockname reads back the bound port. Each
// failure path calls Stop to close whatever was already opened. The log queue is created before
// the loop thread starts, so Log works from the first event.
bool TestServer::Start(std::string* error) {
    PeerAddress local;
    if (!ParsePeerAddress(options_.address, &local)) {
        *error = "not an IPv4 or IPv6 address: " + options_.address;
        return false;
    }
    sockaddr_storage bound;
    socklen_t length = local.ToSockaddr(options_.port, &bound);
    listener_ = socket(bound.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    int on = 1, off = 0;
    if (listener_ >= 0) {
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (bound.ss_family == AF_INET6) {
            setsockopt(listener_, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
        }
    }
    // errno in the message comes from the call that failed: socket, bind, listen or getsockname.
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&bound), length) != 0 ||
        listen(listener_, 128) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
        *error = "cannot listen on " + options_.address + " port " + std::to_string(options_.port) +
                 ": " + std::strerror(errno);
        Stop();
        return false;
    }
    PeerAddress boundPeer;
    PeerFromSockaddr(reinterpret_cast<sockaddr*>(&bound), &boundPeer);
    port_ = boundPeer.port;
    // Gathered once at start and passed to SpecialTargetReason for every probe that follows.
    own_ = OwnAddresses();
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event listen{EPOLLIN, {}}, wake{EPOLLIN, {}};
    listen.data.fd = listener_;
    wake.data.fd = wake_;
    if (epoll_ < 0 || wake_ < 0 || epoll_ctl(epoll_, EPOLL_CTL_ADD, listener_, &listen) != 0 ||
        epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &wake) != 0) {
        *error = std::string("cannot wait for connections: ") + std::strerror(errno);
        Stop();
        return false;
    }
    try {
        // options_.log is the sink handed to LogQueue; without one, lines go to standard output.
        log_ = std::make_unique<LogQueue>(STDOUT_FILENO, options_.log);
        loop_ = std::thread([this] { Loop(); });
    } catch (const std::system_error& failure) {
        *error = std::string("cannot start a thread: ") + failure.what();
        Stop();
        return false;
    }
    return true;
}

// The order matters. The eventfd wakes the loop and it is joined before the pool is stopped.
// Workers run every job still queued before they exit, so after the join finished_ holds all
// connections that were handed out. Calling Stop twice does nothing more, because descriptors are
// set to -1 and workers_ is emptied.
void TestServer::Stop() {
    stopping_ = true;
    if (wake_ >= 0) {
        uint64_t one = 1;
        // Adds one to the eventfd counter, which makes it readable and ends the loop's epoll_wait.
        ssize_t ignored = write(wake_, &one, sizeof one);
        (void)ignored;
    }
    if (loop_.joinable()) loop_.join();
    {
        std::lock_guard<std::mutex> lock(poolMutex_);
        poolStopping_ = true;
        jobReady_.notify_all();
    }
    // Joins each probe thread after it has finished the jobs still queued.
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
    for (auto& entry : finished_) close(entry.first);
    finished_.clear();
    // Probing connections came back through finished_ and are closed already.
    for (auto& entry : connections_) {
        if (entry.second.state != State::kProbing) close(entry.first);
    }
    connections_.clear();
    for (int* fd : {&listener_, &epoll_, &wake_}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
    if (log_) log_->Stop();
}

// now is read again after the wait so that accepts and timers use the time the events arrived.
// Once stopping_ is set, the events left in the batch are skipped.
void TestServer::Loop() {
    epoll_event events[kEvents];
    while (!stopping_) {
        int64_t now = NowMs();
        int n = epoll_wait(epoll_, events, kEvents, WaitMs(now));
        now = NowMs();
        for (int i = 0; i < n && !stopping_; ++i) {
            int fd = events[i].data.fd;
            if (fd == listener_) {
                Accept(now);
            } else if (fd == wake_) {
                // Reading the eventfd resets its counter, so the wakes of several workers are
                // handled by one TakeFinished.
                uint64_t count;
                ssize_t ignored = read(wake_, &count, sizeof count);
                (void)ignored;
                TakeFinished(now);
            } else {
                OnReadable(fd, now);
            }
        }
        ExpireTimers(NowMs());
    }
}

// Every head timer has the same delay (headMs) and every drain timer the same delay (kLingerMs),
// and both are appended in time order, so each deque's front is its earliest. The result is the
// time to the soonest of these, the next tick and the accept resume, clamped to 0..1000 ms.
// Example: tick due at 5000, head front at 5300, now 5100 gives 200.
int TestServer::WaitMs(int64_t nowMs) const {
    int64_t due = tickMs_ + kTickMs;
    if (!headTimers_.empty()) due = std::min(due, headTimers_.front().dueMs);
    if (!drainTimers_.empty()) due = std::min(due, drainTimers_.front().dueMs);
    if (acceptResumeMs_ != 0) due = std::min(due, acceptResumeMs_);
    return static_cast<int>(std::clamp<int64_t>(due - nowMs, 0, kTickMs));
}

void TestServer::Accept(int64_t nowMs) {
    // The listener is non-blocking, so the loop ends at the first accept that fails, usually with
    // EAGAIN.
    for (int i = 0; i < kEvents; ++i) {
        sockaddr_storage from{};
        socklen_t length = sizeof from;
        int fd = accept4(listener_, reinterpret_cast<sockaddr*>(&from), &length,
                         SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            int error = errno;
            // When descriptors or memory run out, the listener stays registered with no events,
            // which stops readiness from repeating. ExpireTimers restores EPOLLIN after
            // kAcceptBackoffMs. At most one log line is written per minute, and it gives the
            // number of pauses since the last one.
            if (error == EMFILE || error == ENFILE || error == ENOBUFS ||
                error ==
                    ENOMEM) {  // No descriptor left: stop asking for a moment instead of spinning.
                epoll_event none{0, {}};
                none.data.fd = listener_;
                epoll_ctl(epoll_, EPOLL_CTL_MOD, listener_, &none);
                acceptResumeMs_ = nowMs + kAcceptBackoffMs;
                ++acceptPauses_;
                if (nowMs - acceptPauseLoggedMs_ >= RefusalSummary::kMinuteMs) {
                    Log(UtcNow() + " accept: " + std::strerror(error) + "; paused " +
                        std::to_string(acceptPauses_) + " times for " +
                        std::to_string(kAcceptBackoffMs) + "ms since the last such line");
                    acceptPauseLoggedMs_ = nowMs;
                    acceptPauses_ = 0;
                }
            }
            return;
        }
        Connection connection;
        PeerFromSockaddr(reinterpret_cast<sockaddr*>(&from), &connection.peer);
        connection.id = nextId_++;
        connection.startedMs = nowMs;
        // operator[] makes a 0 entry for an address seen for the first time. A refused first
        // connection erases it again so that the map does not keep addresses that hold nothing.
        int& open = perAddress_[KeyText(connection.peer)];
        int status = 0;
        if (open >= options_.perAddress) status = 429;
        // When both limits are hit, 503 replaces 429.
        if (static_cast<int>(connections_.size()) >= options_.maxConnections) status = 503;
        if (status != 0) {
            // Refused at once, holding nothing: the answer, then the close.
            if (open == 0) perAddress_.erase(KeyText(connection.peer));
            DropInput(fd);
            std::string answer = Response(status, std::string(Reason(status)) + "\n", "text/plain");
            // A single non-blocking send with no retry: a refusal never waits on the client. The
            // connection never enters connections_, and its head is empty, so it is logged with an
            // empty request line.
            send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            shutdown(fd, SHUT_WR);
            close(fd);
            LogRequest(connection, status, "-", nowMs);
            continue;
        }
        // Counted only once accepted; CloseConnection takes it back off.
        ++open;
        epoll_event readable{EPOLLIN | EPOLLRDHUP, {}};
        readable.data.fd = fd;
        epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &readable);
        // The timer carries the connection id so that a later connection reusing this descriptor
        // is not timed out by it.
        headTimers_.push_back({nowMs + options_.headMs, fd, connection.id});
        connections_[fd] = std::move(connection);
    }
}

// A draining connection is read and discarded until it reaches end of file or an error, and is
// then closed. A probing connection is removed from epoll, so only heads go past this point.
void TestServer::OnReadable(int fd, int64_t nowMs) {
    auto found = connections_.find(fd);
    if (found == connections_.end()) return;
    Connection& connection = found->second;
    if (connection.state == State::kDraining) {
        char buffer[1024];
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) CloseConnection(fd);
        return;
    }
    if (connection.state != State::kHead) return;
    char buffer[1024];
    // Reads at most one byte beyond maxHeadBytes. An overlong head therefore ends up just over the
    // limit and is answered 413 without more being read. Example: with a limit of 8 and 5 bytes
    // held, room is 4, and the head can reach 9 bytes. room stays at least 1, because a head over
    // the limit has already left kHead.
    size_t room = static_cast<size_t>(options_.maxHeadBytes) + 1 - connection.head.size();
    ssize_t n = recv(fd, buffer, std::min(room, sizeof buffer), 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    // End of file or an error before the head is complete gets 400.
    if (n <= 0) {
        Answer(fd, connection, 400, "Bad Request\n", "text/plain", "-", nowMs);
        return;
    }
    connection.head.append(buffer, static_cast<size_t>(n));
    OnHead(fd, connection, nowMs);
}

// A head that has grown: answered once it is whole or too long.
void TestServer::OnHead(int fd, Connection& connection, int64_t nowMs) {
    const std::string& head = connection.head;
    if (static_cast<int>(head.size()) > options_.maxHeadBytes) {
        Answer(fd, connection, 413, "Payload Too Large\n", "text/plain", "-", nowMs);
        return;
    }
    // A head is whole once it has a blank line, written either with CRLF or with bare LF.
    if (head.find("\r\n\r\n") == std::string::npos && head.find("\n\n") == std::string::npos) {
        return;
    }
    Probe probe;
    int status = ParseProbeRequest(head, &probe);
    const char* special = nullptr;
    // Only probes are checked against special targets; whoami and errors are answered without the
    // check, and allowPrivate skips it.
    if (status == 200 && !probe.whoami && !options_.allowPrivate) {
        special = SpecialTargetReason(connection.peer, own_);
    }
    if (special) {
        Answer(fd, connection, 403,
               std::string("Forbidden: this test server does not probe a ") + special +
                   ". It probes only the address a request comes from, and only when that is "
                   "a global address.\n",
               "text/plain", "-", nowMs);
        return;
    }
    // The per-minute budget is spent only by requests that would get 200, whoami included. A 403
    // for a special target returns before this and spends nothing.
    if (status == 200 && !rate_.Allow(KeyOf(connection.peer), nowMs)) status = 429;
    if (status != 200) {
        Answer(fd, connection, status, std::string(Reason(status)) + "\n", "text/plain", "-",
               nowMs);
    } else if (probe.whoami) {
        Answer(fd, connection, 200, SeenLine(connection.peer), "text/plain", "whoami", nowMs);
    } else {
        Dispatch(fd, connection, probe, nowMs);
    }
}

// Hands a probe to a probe thread when a slot is free; 503 when not.
void TestServer::Dispatch(int fd, Connection& connection, const Probe& probe, int64_t nowMs) {
    // busy_ counts probes that are dispatched and not yet taken back. Only the loop thread changes
    // it: Dispatch adds one and TakeFinished takes one away.
    if (busy_ >= options_.maxConcurrent) {
        Answer(fd, connection, 503, "busy\n", "text/plain", "-", nowMs);
        return;
    }
    std::lock_guard<std::mutex> lock(poolMutex_);
    // A thread is started only when the idle threads would not cover the queued jobs. Because
    // threads never exceed queued plus running jobs, which is at most busy_, the pool never grows
    // beyond maxConcurrent threads.
    if (idleWorkers_ <= static_cast<int>(jobs_.size()) && !StartWorker()) {
        Answer(fd, connection, 503, "Service Unavailable\n", "text/plain", "no thread", nowMs);
        return;
    }
    ++busy_;
    connection.state = State::kProbing;
    // The descriptor leaves epoll while a worker owns it, so the loop never reads it at the same
    // time.
    epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
    // The job holds its own copy of the connection. The entry in connections_ stays as kProbing
    // until TakeFinished overwrites it with the copy that comes back.
    jobs_.push_back({fd, connection, probe});
    jobReady_.notify_one();
}

// Adds a probe thread (the pool's lock held); false, with a log line, when
// the system gives none.
bool TestServer::StartWorker() {
    std::string reason;
    // options_.failure can make thread creation fail on purpose when asked about "thread".
    if (options_.failure && options_.failure("thread")) {
        reason = "injected failure";
    } else {
        try {
            workers_.emplace_back([this] { WorkerLoop(); });
            ++idleWorkers_;
            return true;
        } catch (const std::system_error& failure) {
            reason = failure.what();
        }
    }
    Log(UtcNow() + " cannot start a probe thread: " + reason);
    return false;
}

void TestServer::Answer(int fd, Connection& connection, int status, const std::string& body,
                        const char* type, const std::string& verdict, int64_t nowMs) {
    // Every answer the loop gives itself follows this path: drop the input, send once without
    // blocking, log, then drain.
    DropInput(fd);
    std::string answer = Response(status, body, type);
    send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    LogRequest(connection, status, verdict, nowMs);
    Drain(fd, connection, nowMs);
}

// Ends the connection after the answer: what the client still sends is read
// and dropped for a moment, so that closing does not reset the connection
// before the client has read the answer.
void TestServer::Drain(int fd, Connection& connection, int64_t nowMs) {
    // SHUT_WR sends the end of the answer to the client while reads go on in OnReadable, until end
    // of file or the kLingerMs timer closes it.
    shutdown(fd, SHUT_WR);
    connection.state = State::kDraining;
    drainTimers_.push_back({nowMs + kLingerMs, fd, connection.id});
}

// The per-address count is released and its entry erased at zero, so that an address with no
// connections holds no map slot. The descriptor is removed from epoll before it is closed.
void TestServer::CloseConnection(int fd) {
    auto found = connections_.find(fd);
    if (found == connections_.end()) return;
    std::string key = KeyText(found->second.peer);
    auto open = perAddress_.find(key);
    if (open != perAddress_.end() && --open->second <= 0) perAddress_.erase(open);
    connections_.erase(found);
    epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
    close(fd);
}

// Probes that are done come back to the loop to be drained and closed.
void TestServer::TakeFinished(int64_t nowMs) {
    // The swap keeps poolMutex_ held only for a moment, so workers are not kept waiting while
    // epoll is updated.
    std::vector<std::pair<int, Connection>> finished;
    {
        std::lock_guard<std::mutex> lock(poolMutex_);
        finished.swap(finished_);
    }
    for (auto& entry : finished) {
        --busy_;
        int fd = entry.first;
        // The kProbing entry is still in connections_ under this descriptor and is replaced by the
        // copy the worker returned, with the same id. That id is what the drain timer is checked
        // against.
        Connection& connection = connections_[fd];
        connection = entry.second;
        epoll_event readable{EPOLLIN | EPOLLRDHUP, {}};
        readable.data.fd = fd;
        epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &readable);
        Drain(fd, connection, nowMs);
    }
}

void TestServer::ExpireTimers(int64_t nowMs) {
    while (!headTimers_.empty() && headTimers_.front().dueMs <= nowMs) {
        Timer timer = headTimers_.front();
        headTimers_.pop_front();
        auto found = connections_.find(timer.fd);
        // Skips timers whose connection has already been closed, or whose descriptor now belongs
        // to another connection (a different id), and heads that were already answered.
        if (found == connections_.end() || found->second.id != timer.id) continue;
        if (found->second.state != State::kHead) continue;
        Answer(timer.fd, found->second, 408, "Request Timeout\n", "text/plain", "-", nowMs);
    }
    while (!drainTimers_.empty() && drainTimers_.front().dueMs <= nowMs) {
        Timer timer = drainTimers_.front();
        drainTimers_.pop_front();
        auto found = connections_.find(timer.fd);
        if (found != connections_.end() && found->second.id == timer.id) CloseConnection(timer.fd);
    }
    // Turns accepting back on after the pause set in Accept.
    if (acceptResumeMs_ != 0 && nowMs >= acceptResumeMs_) {
        epoll_event listen{EPOLLIN, {}};
        listen.data.fd = listener_;
        epoll_ctl(epoll_, EPOLL_CTL_MOD, listener_, &listen);
        acceptResumeMs_ = 0;
    }
    // About once a second, the refusal summary lines that refusals_ reports as due are logged.
    if (nowMs - tickMs_ >= kTickMs) {
        tickMs_ = nowMs;
        for (const std::string& line : refusals_.Due(nowMs)) Log(UtcNow() + " " + line);
    }
}

// A worker returns only when the pool is stopping and no job is left, so jobs queued before Stop
// are still probed and answered. idleWorkers_ is kept under poolMutex_, which is what lets
// Dispatch decide whether to start a thread.
void TestServer::WorkerLoop() {
    std::unique_lock<std::mutex> lock(poolMutex_);
    while (true) {
        jobReady_.wait(lock, [this] { return poolStopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        --idleWorkers_;
        lock.unlock();
        RunProbe(job);
        lock.lock();
        ++idleWorkers_;
        finished_.emplace_back(job.fd, std::move(job.connection));
        uint64_t one = 1;
        ssize_t ignored = write(wake_, &one, sizeof one);
        (void)ignored;
    }
}

// One probe, to the address the connection came from and nowhere else.
void TestServer::RunProbe(Job& job) {
    // Runs on a probe thread. The "socket" failure hook stands in for a probe that could not be
    // made, without touching the network.
    const Connection& connection = job.connection;
    ProbeResult result = ProbeResult::kLocalFailure;
    std::string failure = "injected failure";
    if (!options_.failure || !options_.failure("socket")) {
        result = job.probe.udp ? ProbeUdp(connection.peer, job.probe.port)
                               : ProbeTcp(connection.peer, job.probe.port, options_.probe);
        // errno is read straight after the probe, before other calls can change it. Its text is
        // used only when the result is kLocalFailure.
        failure = std::strerror(errno);
    }
    int status = 200;
    std::string verdict;
    std::string answer;
    if (result == ProbeResult::kLocalFailure) {
        status = 503;
        verdict = "no socket";
        Log(UtcNow() + " cannot make a probe to " + connection.peer.Text() + ": " + failure);
        answer = Response(503, "the test server could not make the probe\n", "text/plain");
    } else {
        bool reached = result == ProbeResult::kReached;
        // TCP verdicts are "reached" and "not reached", and UDP verdicts are "sent" and "not
        // sent". Example: TCP port 80 not reached gives ": not reached<br>" in the page and then
        // "result: not-reached".
        verdict =
            job.probe.udp ? (reached ? "sent" : "not sent") : (reached ? "reached" : "not reached");
        // The result line is ASCII, for clients that read no Japanese; the
        // text before it stays for the clients that match it.
        std::string page = kPageStart + std::string("ポート ") + std::to_string(job.probe.port) +
                           (job.probe.udp ? "/UDP" : "/TCP") + ": " + verdict + "<br>\n" +
                           ResultLine(verdict) + SeenLine(connection.peer) + "</body></html>\r\n";
        answer = Response(200, page, "text/html");
    }
    // This may block for up to kSendMs on this thread. The connection is not shut down here; the
    // loop drains it once it has been taken back.
    SendAll(job.fd, answer);
    LogRequest(connection, status, verdict, NowMs());
}

void TestServer::LogRequest(const Connection& connection, int status, const std::string& verdict,
                            int64_t nowMs) {
    // Refusals (403, 429, 503) pass through refusals_.Note. When Note returns false the request's
    // own line is skipped, and the tick in ExpireTimers later logs the lines that refusals_ gives
    // as due.
    if (IsRefusal(status) && !refusals_.Note(connection.peer.Text(), status, nowMs)) return;
    Log(UtcNow() + " " + connection.peer.Text() + " \"" + LoggableRequestLine(connection.head) +
        "\" " + std::to_string(status) + " " + verdict + " " +
        std::to_string(nowMs - connection.startedMs) + "ms");
}

// Before the queue exists nothing is logged.
void TestServer::Log(const std::string& line) {
    if (log_) log_->Push(line);
}
