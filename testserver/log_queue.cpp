#include "testserver/log_queue.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace {

// How long one line may wait for a blocked output before it is dropped, and
// how long the queue is still written once the server is stopping.
constexpr int kWriteWaitMs = 1000;
constexpr int kFlushMs = 2000;

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

LogQueue::LogQueue(int fd, std::function<void(const std::string&)> sink, size_t depth)
    : fd_(fd), sink_(std::move(sink)), depth_(depth), writer_([this] { WriteLoop(); }) {}

LogQueue::~LogQueue() {
    Stop();
}

void LogQueue::Push(std::string line) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (lines_.size() >= depth_) {
        ++dropped_;
        return;
    }
    lines_.push_back(std::move(line));
    queued_.notify_one();
}

void LogQueue::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!stopping_) flushUntilMs_ = NowMs() + kFlushMs;
        stopping_ = true;
        queued_.notify_one();
    }
    if (writer_.joinable()) writer_.join();
}

void LogQueue::WriteLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        queued_.wait(lock, [this] { return stopping_ || !lines_.empty(); });
        if (lines_.empty() && dropped_ == 0) return;
        std::string note;
        if (dropped_ > 0) {
            note = "log: " + std::to_string(dropped_) + " lines dropped (output blocked)";
            dropped_ = 0;
        }
        std::string line;
        if (!lines_.empty()) {
            line = std::move(lines_.front());
            lines_.pop_front();
        }
        int waitMs = kWriteWaitMs;
        if (stopping_) {
            waitMs =
                static_cast<int>(std::clamp<int64_t>(flushUntilMs_ - NowMs(), 0, kWriteWaitMs));
        }
        lock.unlock();
        uint64_t lost = 0;
        if (!note.empty() && !Emit(note, waitMs)) ++lost;
        if (!line.empty() && !Emit(line, waitMs)) ++lost;
        lock.lock();
        dropped_ += lost;
        if (stopping_ && lines_.empty()) return;
    }
}

// One write() per line, so that lines from many requests never interleave. A
// line is lost when the output stays blocked for waitMs or fails (closed,
// full disk); false then.
bool LogQueue::Emit(const std::string& line, int waitMs) {
    if (sink_) {
        sink_(line);
        return true;
    }
    pollfd entry{fd_, POLLOUT, 0};
    if (poll(&entry, 1, waitMs) <= 0 || (entry.revents & (POLLERR | POLLHUP | POLLNVAL))) {
        return false;
    }
    std::string bytes = line + "\n";
    ssize_t n;
    do {
        n = write(fd_, bytes.data(), bytes.size());
    } while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(bytes.size());
}
