// Refusals (429, 503, 403) in the log: the first one from an address in a
// minute is logged in full, later ones are only counted, and one line per
// address sums them up when the minute is over, so that a flood of refusals
// cannot flood the journal.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class RefusalSummary {
  public:
    static constexpr int64_t kMinuteMs = 60000;
    static constexpr size_t kMaxAddresses = 4096;

    // Notes a refusal of status for address; true when it is to be logged
    // in full.
    bool Note(const std::string& address, int status, int64_t nowMs);
    // The summary lines of the minutes that are over at nowMs.
    std::vector<std::string> Due(int64_t nowMs);

  private:
    struct Counts {
        int64_t sinceMs = 0;
        uint64_t r429 = 0, r503 = 0, r403 = 0;
    };
    static std::string Line(const std::string& address, const Counts& counts);

    std::mutex mutex_;
    std::unordered_map<std::string, Counts> addresses_;
    Counts others_;  // addresses beyond kMaxAddresses
};
