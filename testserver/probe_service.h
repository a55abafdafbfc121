// sluice-testserver's service: an HTTP listener that answers the port-open
// test's requests by probing the requester's own address at the asked port.
// One event loop reads every request head; a connection takes one of a
// bounded number of probe threads only once its head is complete and
// allowed.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "testserver/connect_back.h"
#include "testserver/log_queue.h"
#include "testserver/peer_address.h"
#include "testserver/probe_request.h"
#include "testserver/rate_limit.h"
#include "testserver/refusal_summary.h"

struct TestServerOptions {
    std::string address = "0.0.0.0";  // IPv4 or IPv6 ("::" takes both)
    int port = 8080;                  // 0: any free port
    int perMinute = 10;               // requests per client address per minute
    int maxConcurrent = 32;           // probes at once; more get 503
    int maxConnections = 1024;        // open connections, heads being read included
    int perAddress = 4;               // open connections per client address
    int maxHeadBytes = 2048;          // a longer request head gets 413
    int headMs = 1000;                // the request head must arrive within this
    bool allowPrivate = false;        // probe special addresses too (a lab)
    ProbeLimits probe;
    // Receives one line per request; standard output when empty.
    std::function<void(const std::string&)> log;
    // For tests: true when the named resource ("thread", "socket") is to be
    // refused as if the system had none left.
    std::function<bool(const char*)> failure;
};

// Lowers options' maxConcurrent and maxConnections so that they fit in
// openFiles descriptors; returns a line for the log when it did.
std::string FitToOpenFiles(long openFiles, TestServerOptions* options);

class TestServer {
  public:
    explicit TestServer(const TestServerOptions& options);
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    // Binds and starts serving; false (with the reason in error) when the
    // address cannot be bound.
    bool Start(std::string* error);
    // The port in use once started.
    int Port() const { return port_; }
    // Stops accepting and waits for the probes under way.
    void Stop();

  private:
    enum class State { kHead, kProbing, kDraining };
    struct Connection {
        uint64_t id = 0;
        PeerAddress peer;
        State state = State::kHead;
        std::string head;
        int64_t startedMs = 0;
    };
    struct Job {
        int fd;
        Connection connection;
        Probe probe;
    };
    struct Timer {
        int64_t dueMs;
        int fd;
        uint64_t id;
    };

    void Loop();
    void Accept(int64_t nowMs);
    void OnReadable(int fd, int64_t nowMs);
    void OnHead(int fd, Connection& connection, int64_t nowMs);
    void Dispatch(int fd, Connection& connection, const Probe& probe, int64_t nowMs);
    bool StartWorker();
    void Answer(int fd, Connection& connection, int status, const std::string& body,
                const char* type, const std::string& verdict, int64_t nowMs);
    void Drain(int fd, Connection& connection, int64_t nowMs);
    void CloseConnection(int fd);
    void TakeFinished(int64_t nowMs);
    void ExpireTimers(int64_t nowMs);
    int WaitMs(int64_t nowMs) const;
    void WorkerLoop();
    void RunProbe(Job& job);
    void LogRequest(const Connection& connection, int status, const std::string& verdict,
                    int64_t nowMs);
    void Log(const std::string& line);

    TestServerOptions options_;
    int listener_ = -1;
    int epoll_ = -1;
    int wake_ = -1;  // eventfd: finished probes, or stop
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread loop_;
    std::vector<PeerAddress> own_;
    RateLimit rate_;
    RefusalSummary refusals_;
    std::unique_ptr<LogQueue> log_;

    // Owned by the loop thread.
    std::unordered_map<int, Connection> connections_;
    std::unordered_map<std::string, int> perAddress_;
    std::deque<Timer> headTimers_, drainTimers_;
    uint64_t nextId_ = 1;
    int busy_ = 0;                // probe slots taken
    int64_t acceptResumeMs_ = 0;  // accepting paused until then (no descriptors)
    int64_t acceptPauseLoggedMs_ = INT64_MIN / 2;
    int acceptPauses_ = 0;
    int64_t tickMs_ = 0;

    // Shared with the probe threads.
    std::mutex poolMutex_;
    std::condition_variable jobReady_;
    std::deque<Job> jobs_;
    std::vector<std::pair<int, Connection>> finished_;
    std::vector<std::thread> workers_;
    int idleWorkers_ = 0;
    bool poolStopping_ = false;
};
