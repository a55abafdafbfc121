// Waits for a condition that another thread or process brings about, for
// at most ms milliseconds: a test waits for what it needs, never for a time.
// It looks again after 10 ms, then less and less often (at most every
// 200 ms), so a look that runs a program does not crowd a busy machine. The
// one place in tests/ that sleeps between looks.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

// Whether done held before ms passed (its last answer).
template <typename Done>
bool PollUntil(int ms, Done done) {
    using Clock = std::chrono::steady_clock;
    Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
    std::chrono::milliseconds pause(10);
    while (!done()) {
        if (Clock::now() >= end) return done();
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(200));
    }
    return true;
}

// The same for an assertion, which names what it waited for when the bound
// runs out: ASSERT_TRUE(PollUntil("two adds", 30000, [&] { ... })).
template <typename Done>
::testing::AssertionResult PollUntil(const std::string& what, int ms, Done done) {
    if (PollUntil(ms, done)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "waited " << ms << " ms for " << what;
}
