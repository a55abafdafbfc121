// Waits for a condition that another thread or process brings about,
// looking again every 10 ms, for at most ms milliseconds: a test waits for
// what it needs, never for a time.
#pragma once

#include <chrono>
#include <thread>

// Whether done held before ms passed (its last answer).
template <typename Done>
bool PollUntil(int ms, Done done) {
    using Clock = std::chrono::steady_clock;
    Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (Clock::now() >= end) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}
