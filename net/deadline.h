// A time limit running from its start, on the tick count, for an exchange
// whose steps each wait at most what is left of it.
#pragma once

#include <cstdint>

#include "platform/clock.h"

class Deadline {
  public:
    explicit Deadline(int ms) : start_(platform::TickCount()), ms_(ms > 0 ? ms : 0) {}
    int LeftMs() const {
        uint32_t elapsed = platform::TickCount() - start_;
        return elapsed >= ms_ ? 0 : static_cast<int>(ms_ - elapsed);
    }
    bool Passed() const { return LeftMs() == 0; }

  private:
    uint32_t start_;
    uint32_t ms_;
};
