// Waits for a condition that another thread or process brings about,
// looking again every 10 ms, for at most ms milliseconds: a test waits for
// what it needs, never for a time. The one place in tests/ that sleeps
// between looks.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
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

// The same for an assertion, which names what it waited for when the bound
// runs out: ASSERT_TRUE(PollUntil("two adds", 30000, [&] { ... })).
template <typename Done>
::testing::AssertionResult PollUntil(const std::string& what, int ms, Done done) {
    if (PollUntil(ms, done)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "waited " << ms << " ms for " << what;
}
