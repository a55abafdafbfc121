/*
 * Counts each client address's requests in one fixed table. Allow first sweeps out stale records,
 * then finds or adds the address's record through an open-addressed index keyed by a seeded hash.
 * It clears the steps that have passed, moves the record to the newest end of a recency list, and
 * compares the sum of its step counts with perMinute. Records live in one calloc'd array, taken
 * from the free list first and then from unused_. Both public calls hold mutex_.
 */
#include "testserver/rate_limit.h"

#include <new>
#include <random>

namespace {

constexpr int64_t kSweepEveryMs = 1000;

// The smallest power of two at least twice the capacity, so a slot is found with a mask and the
// index stays at most half full; capacity 65536 gives 131072.
size_t IndexSize(size_t capacity) {
    size_t size = 1;
    while (size < capacity * 2) size <<= 1;
    return size;
}

}  // namespace

RateLimit::RateLimit(int perMinute, size_t capacity)
    : perMinute_(perMinute),
      capacity_(capacity),
      seed_(std::random_device()()),
      records_(static_cast<Record*>(std::calloc(capacity, sizeof(Record)))),
      index_(static_cast<uint32_t*>(std::calloc(IndexSize(capacity), sizeof(uint32_t)))),
      indexMask_(IndexSize(capacity) - 1) {
    if (!records_ || !index_) throw std::bad_alloc();
}

void RateLimit::Free::operator()(void* memory) const {
    std::free(memory);
}

RateLimit::~RateLimit() = default;

bool RateLimit::Allow(const AddressKey& key, int64_t nowMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    Sweep(nowMs);
    int64_t step = nowMs / kStepMs;
    uint32_t hash = HashKey(key, seed_);
    uint32_t found = Find(key, hash);
    if (found == kNone) {
        // A full table evicts the least recently seen address, so a new address always gets a
        // record and unused_ never passes capacity_.
        if (size_ >= capacity_) Remove(oldest_);
        found = Add(key, hash, step);
    }
    Record& record = records_[found];
    Advance(&record, step);
    Unlink(found);
    LinkNewest(found);
    int64_t total = 0;
    for (uint32_t count : record.counts) total += count;
    // A refused request is not counted, though its record was still moved to the newest end; with
    // perMinute 10 the eleventh request in the window returns false and the total stays 10.
    if (total >= perMinute_) return false;
    // Steps share a ring of 13 counters: step 12 uses slot 12, and step 13 reuses slot 0 once
    // Advance has cleared it.
    ++record.counts[step % kSteps];
    return true;
}

size_t RateLimit::Size() {
    std::lock_guard<std::mutex> lock(mutex_);
    return size_;
}

// Clears the steps between the record's last one and step.
void RateLimit::Advance(Record* record, int64_t step) {
    // At most kSteps slots are cleared, so a long gap clears the ring once. For example, lastStep
    // 10 and step 12 clear slots 11 and 12, while step 40 clears all 13.
    for (int64_t s = record->lastStep + 1; s <= step && s <= record->lastStep + kSteps; ++s) {
        record->counts[s % kSteps] = 0;
    }
    // lastStep never moves back, so an earlier nowMs changes nothing here.
    if (step > record->lastStep) record->lastStep = step;
}

uint32_t RateLimit::Find(const AddressKey& key, uint32_t hash) const {
    // Linear probing from the home slot, where an empty slot ends the run; the half-full index
    // always has one, which ends the loop.
    for (size_t at = hash & indexMask_;; at = (at + 1) & indexMask_) {
        if (index_[at] == 0) return kNone;
        uint32_t record = index_[at] - 1;
        if (records_[record].hash == hash && records_[record].key == key) return record;
    }
}

uint32_t RateLimit::Add(const AddressKey& key, uint32_t hash, int64_t step) {
    // A freed record is reused before any record from the never-used part.
    uint32_t slot = free_;
    if (slot != kNone) {
        free_ = records_[slot].newer;
    } else {
        slot = unused_++;
    }
    Record& record = records_[slot];
    record.key = key;
    record.hash = hash;
    record.lastStep = step;
    for (uint32_t& count : record.counts) count = 0;
    size_t at = hash & indexMask_;
    while (index_[at] != 0) at = (at + 1) & indexMask_;
    // Stores slot + 1, because a zero from calloc marks an empty slot.
    index_[at] = slot + 1;
    record.older = record.newer = kNone;
    LinkNewest(slot);
    ++size_;
    return slot;
}

// Takes record out of the index (closing the gap so that later entries of
// the same probe run stay reachable), out of the list, and onto the free list.
void RateLimit::Remove(uint32_t record) {
    size_t hole = records_[record].hash & indexMask_;
    while (index_[hole] != record + 1) hole = (hole + 1) & indexMask_;
    for (size_t next = (hole + 1) & indexMask_; index_[next] != 0; next = (next + 1) & indexMask_) {
        size_t home = records_[index_[next] - 1].hash & indexMask_;
        // An entry may fill the hole only if its home lies cyclically outside (hole, next], or
        // Find would stop at an empty slot before reaching it; the second form covers a run that
        // wrapped past the end.
        bool movable = hole <= next ? (home <= hole || home > next) : (home <= hole && home > next);
        if (!movable) continue;
        index_[hole] = index_[next];
        hole = next;
    }
    index_[hole] = 0;
    Unlink(record);
    // Freed records are chained through newer, which the recency list no longer uses for this
    // record.
    records_[record].newer = free_;
    free_ = record;
    --size_;
}

void RateLimit::Unlink(uint32_t record) {
    Record& r = records_[record];
    (r.older == kNone ? oldest_ : records_[r.older].newer) = r.newer;
    (r.newer == kNone ? newest_ : records_[r.newer].older) = r.older;
    r.older = r.newer = kNone;
}

void RateLimit::LinkNewest(uint32_t record) {
    Record& r = records_[record];
    r.older = newest_;
    r.newer = kNone;
    (newest_ == kNone ? oldest_ : records_[newest_].newer) = record;
    newest_ = record;
}

// Drops the addresses whose every request is older than the counted steps;
// at most once a second, and only from the least recently seen end.
void RateLimit::Sweep(int64_t nowMs) {
    // INT64_MIN means no sweep has run yet, so the first call always sweeps.
    if (sweptMs_ != INT64_MIN && nowMs - sweptMs_ < kSweepEveryMs) return;
    sweptMs_ = nowMs;
    int64_t step = nowMs / kStepMs;
    while (oldest_ != kNone && records_[oldest_].lastStep + kSteps <= step) Remove(oldest_);
}
