/*
 * Decides which refusals reach the log. Note opens a minute for a new address and asks for a full
 * line, then only counts later refusals. Due emits a summary for each minute that is over and
 * forgets it. Up to kMaxAddresses addresses are tracked singly, and the rest share others_.
 */
#include "testserver/refusal_summary.h"

namespace {

constexpr char kOthers[] = "other addresses";

}  // namespace

bool RefusalSummary::Note(const std::string& address, int status, int64_t nowMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = addresses_.find(address);
    // The first refusal opens the minute uncounted, so summaries report only the later ones.
    if (found == addresses_.end() && addresses_.size() < kMaxAddresses) {
        addresses_[address].sinceMs = nowMs;
        return true;
    }
    Counts& counts = found != addresses_.end() ? found->second : others_;
    // sinceMs 0 means others_ has no open minute.
    if (found == addresses_.end() && others_.sinceMs == 0) others_.sinceMs = nowMs;
    (status == 429 ? counts.r429 : status == 403 ? counts.r403 : counts.r503)++;
    return false;
}

std::vector<std::string> RefusalSummary::Due(int64_t nowMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> lines;
    for (auto it = addresses_.begin(); it != addresses_.end();) {
        if (nowMs - it->second.sinceMs < kMinuteMs) {
            ++it;
            continue;
        }
        if (it->second.r429 + it->second.r503 + it->second.r403 > 0) {
            lines.push_back(Line(it->first, it->second));
        }
        // A finished minute is erased even with no counts, so the address's next refusal is logged
        // in full again.
        it = addresses_.erase(it);
    }
    if (others_.sinceMs != 0 && nowMs - others_.sinceMs >= kMinuteMs) {
        lines.push_back(Line(kOthers, others_));
        others_ = Counts();
    }
    return lines;
}

std::string RefusalSummary::Line(const std::string& address, const Counts& counts) {
    return "refused " + address + " " + std::to_string(counts.r429 + counts.r503 + counts.r403) +
           " more times in a minute (429: " + std::to_string(counts.r429) +
           ", 503: " + std::to_string(counts.r503) + ", 403: " + std::to_string(counts.r403) + ")";
}
