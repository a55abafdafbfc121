// Lines written by another thread (a server's log callback) and read by the
// test: every access holds the lock, and the reader waits, with a bound, for
// the lines it expects instead of assuming that they are there already.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

class SharedLines {
  public:
    void Add(const std::string& line) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back(line);
        }
        changed_.notify_all();
    }

    // The lines once at least count have come, or those there are after ms.
    std::vector<std::string> WaitFor(size_t count, int ms = 5000) const {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, std::chrono::milliseconds(ms),
                          [&] { return lines_.size() >= count; });
        return lines_;
    }

    // The lines there are now.
    std::vector<std::string> Now() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> lines_;
};
