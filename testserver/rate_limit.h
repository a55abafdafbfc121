// Requests per client address within the last minute, so that one address
// cannot make the server probe without end. The table's memory is fixed when
// it is made (pages are touched only as addresses arrive), each address costs
// one fixed-size record, and when the table is full the address seen longest
// ago makes room.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "testserver/peer_address.h"

class RateLimit {
  public:
    static constexpr size_t kDefaultCapacity = 65536;
    // Requests are counted in 5 s steps: one is forgotten 60 to 65 s later.
    static constexpr int64_t kStepMs = 5000;

    explicit RateLimit(int perMinute, size_t capacity = kDefaultCapacity);
    ~RateLimit();
    RateLimit(const RateLimit&) = delete;
    RateLimit& operator=(const RateLimit&) = delete;

    // Counts a request from key at nowMs (a steady clock); false when the
    // address has used up its requests for the minute (that request is not
    // counted).
    bool Allow(const AddressKey& key, int64_t nowMs);
    // Addresses in the table.
    size_t Size();

  private:
    static constexpr int kSteps = 13;  // 60 s and the step under way
    static constexpr uint32_t kNone = 0xffffffffu;
    struct Record {
        AddressKey key;
        uint32_t hash;
        uint32_t older, newer;  // the list from least to most recently seen
        int64_t lastStep;
        uint32_t counts[kSteps];
    };

    uint32_t Find(const AddressKey& key, uint32_t hash) const;
    uint32_t Add(const AddressKey& key, uint32_t hash, int64_t step);
    void Remove(uint32_t record);
    void Unlink(uint32_t record);
    void LinkNewest(uint32_t record);
    void Sweep(int64_t nowMs);
    static void Advance(Record* record, int64_t step);

    const int perMinute_;
    const size_t capacity_;
    const uint32_t seed_;
    struct Free {
        void operator()(void* memory) const;
    };

    std::mutex mutex_;
    // Both zeroed by calloc, so that only the pages in use are ever touched.
    std::unique_ptr<Record[], Free> records_;
    // Open addressing, twice the capacity: record + 1, or 0 for an empty slot.
    std::unique_ptr<uint32_t[], Free> index_;
    size_t indexMask_;
    size_t size_ = 0;
    uint32_t unused_ = 0;    // records never used start here
    uint32_t free_ = kNone;  // records given back, linked through newer
    uint32_t oldest_ = kNone, newest_ = kNone;
    int64_t sweptMs_ = INT64_MIN;
};
