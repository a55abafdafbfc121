// sluice-testserver's request log: lines are queued without waiting and
// written by a thread of their own, each with its newline in one write(), so
// that a slow or closed standard output never holds up a request. When the
// queue is full, lines are dropped and a later line says how many.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class LogQueue {
  public:
    static constexpr size_t kDefaultDepth = 1024;

    // Lines go to sink when given, else to fd with one write() each.
    LogQueue(int fd, std::function<void(const std::string&)> sink, size_t depth = kDefaultDepth);
    ~LogQueue();
    LogQueue(const LogQueue&) = delete;
    LogQueue& operator=(const LogQueue&) = delete;

    // Queues line (without its newline); never waits for the output.
    void Push(std::string line);
    // Writes what is queued (for at most 2 s more) and stops the writer.
    void Stop();

  private:
    void WriteLoop();
    bool Emit(const std::string& line, int waitMs);

    const int fd_;
    const std::function<void(const std::string&)> sink_;
    const size_t depth_;
    std::mutex mutex_;
    std::condition_variable queued_;
    std::deque<std::string> lines_;
    uint64_t dropped_ = 0;
    bool stopping_ = false;
    int64_t flushUntilMs_ = 0;
    std::thread writer_;
};
