// The parts of sluice-testserver that hold up under attack: the special
// targets it refuses, its rate table's cap, its log that never merges or
// blocks, and the limits fitted to the open-file limit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/poll_until.h"
#include "testserver/log_queue.h"
#include "testserver/peer_address.h"
#include "testserver/probe_service.h"
#include "testserver/rate_limit.h"
#include "testserver/refusal_summary.h"
#include "testserver/special_target.h"

namespace {

PeerAddress Address(const char* text) {
    PeerAddress address;
    EXPECT_TRUE(ParsePeerAddress(text, &address)) << text;
    return address;
}

AddressKey Key(const std::string& text) {
    return KeyOf(Address(text.c_str()));
}

TEST(SpecialTargetTest, RefusesSpecialAndOwnAddresses) {
    struct Case {
        const char* address;
        bool special;
    };
    const Case cases[] = {
        {"0.1.2.3", true},
        {"10.0.0.1", true},
        {"100.64.0.1", true},
        {"100.127.255.255", true},
        {"100.128.0.1", false},
        {"127.0.0.1", true},
        {"127.255.0.9", true},
        {"169.254.1.1", true},
        {"172.16.0.1", true},
        {"172.31.255.255", true},
        {"172.32.0.1", false},
        {"192.0.0.8", true},
        {"192.0.1.1", false},
        {"192.168.1.1", true},
        {"198.18.0.1", true},
        {"198.19.255.255", true},
        {"198.20.0.1", false},
        {"224.0.0.1", true},
        {"239.255.255.250", true},
        {"240.0.0.1", true},
        {"255.255.255.255", true},
        {"8.8.8.8", false},
        {"198.51.100.1", false},
        {"::ffff:127.0.0.1", true},
        {"::ffff:10.1.2.3", true},
        {"::ffff:8.8.8.8", false},
        {"::", true},
        {"::1", true},
        {"::127.0.0.1", true},
        {"fe80::1", true},
        {"febf::1", true},
        {"fc00::1", true},
        {"fdff::1", true},
        {"ff02::c", true},
        {"2001:db8::1", true},
        {"2002:7f00:1::", true},
        {"2001::1", true},
        {"64:ff9b::a00:1", true},
        {"100::1", true},
        {"2400:4050::1", false},
        {"2a00:1450:4001::200e", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(c.special, SpecialTargetReason(Address(c.address), {}) != nullptr);
    }
    std::vector<PeerAddress> own = {Address("203.0.113.7"), Address("2400:4050::7")};
    EXPECT_NE(nullptr, SpecialTargetReason(Address("203.0.113.7"), own));
    EXPECT_NE(nullptr, SpecialTargetReason(Address("::ffff:203.0.113.7"), own));
    EXPECT_NE(nullptr, SpecialTargetReason(Address("2400:4050::7"), own));
    EXPECT_EQ(nullptr, SpecialTargetReason(Address("203.0.113.8"), own));
}

TEST(RateLimitTest, CountsPerAddressWithinAMinute) {
    RateLimit limit(2);
    EXPECT_TRUE(limit.Allow(Key("198.51.100.1"), 0));
    EXPECT_TRUE(limit.Allow(Key("198.51.100.1"), 1000));
    EXPECT_FALSE(limit.Allow(Key("198.51.100.1"), 2000));
    EXPECT_TRUE(limit.Allow(Key("198.51.100.2"), 2000));  // another address has its own count
    EXPECT_FALSE(limit.Allow(Key("198.51.100.1"), 60000));
    // Counted in 5 s steps: the first two are forgotten within 65 s.
    EXPECT_TRUE(limit.Allow(Key("198.51.100.1"), 65000));
    EXPECT_TRUE(limit.Allow(Key("198.51.100.1"), 65500));
    EXPECT_FALSE(limit.Allow(Key("198.51.100.1"), 66000));
    // An IPv6 line is one client for its whole /64.
    EXPECT_TRUE(limit.Allow(Key("2001:db8:1:2::1"), 0));
    EXPECT_TRUE(limit.Allow(Key("2001:db8:1:2::ffff"), 0));
    EXPECT_FALSE(limit.Allow(Key("2001:db8:1:2:3::"), 0));
    EXPECT_TRUE(limit.Allow(Key("2001:db8:1:3::1"), 0));
}

// The table holds at most its capacity: the address seen longest ago makes
// room, those still in it keep their counts through many removals, and
// addresses whose requests are all old leave at the next sweep.
TEST(RateLimitTest, CapEvictsTheOldestAndSweepEmpties) {
    RateLimit limit(1, 1000);
    auto key = [](int i) {
        return Key("10." + std::to_string(i / 65536) + "." + std::to_string(i / 256 % 256) + "." +
                   std::to_string(i % 256));
    };
    for (int i = 0; i < 5000; ++i) ASSERT_TRUE(limit.Allow(key(i), 1000 + i / 10));
    EXPECT_EQ(1000u, limit.Size());
    for (int i = 4000; i < 5000; ++i) ASSERT_FALSE(limit.Allow(key(i), 1500)) << i;
    EXPECT_TRUE(limit.Allow(key(0), 1500));  // evicted long ago: counted afresh
    EXPECT_EQ(1000u, limit.Size());
    EXPECT_FALSE(limit.Allow(key(0), 60000));
    EXPECT_TRUE(limit.Allow(key(0), 70000));
    EXPECT_EQ(1u, limit.Size());
}

// Many threads log at once into a pipe: every line arrives whole.
TEST(LogQueueTest, LinesFromManyThreadsNeverMerge) {
    int pipeFds[2];
    ASSERT_EQ(0, pipe2(pipeFds, O_CLOEXEC));
    constexpr int kThreads = 8, kLines = 300;
    std::string read;
    std::thread reader([&] {
        char buffer[4096];
        for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
            read.append(buffer, n);
    });
    {
        LogQueue log(pipeFds[1], nullptr, kThreads * kLines);
        std::vector<std::thread> writers;
        for (int t = 0; t < kThreads; ++t) {
            writers.emplace_back([&log, t] {
                for (int i = 0; i < kLines; ++i) {
                    log.Push("line " + std::to_string(t) + " " + std::to_string(i) + " " +
                             std::string(100 + i % 50, 'x') + " end");
                }
            });
        }
        for (std::thread& writer : writers) writer.join();
        log.Stop();
    }
    close(pipeFds[1]);
    reader.join();
    close(pipeFds[0]);
    int lines = 0;
    for (size_t start = 0, end; (end = read.find('\n', start)) != std::string::npos;
         start = end + 1, ++lines) {
        std::string line = read.substr(start, end - start);
        ASSERT_EQ(0u, line.find("line ")) << line;
        ASSERT_EQ(line.size() - 4, line.find(" end")) << line;
    }
    EXPECT_EQ(kThreads * kLines, lines);
}

// An output nobody reads: Push never waits, lines beyond the queue are
// dropped, and a later line says how many.
TEST(LogQueueTest, BlockedOutputDropsAndCountsLines) {
    int pipeFds[2];
    ASSERT_EQ(0, pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK));
    std::string filler(4096, 'f');
    while (write(pipeFds[1], filler.data(), filler.size()) > 0) {
    }
    LogQueue log(pipeFds[1], nullptr, 4);
    // Pushes that waited for the output would wait for ever: nothing reads
    // it until they are done.
    std::atomic<bool> pushed{false};
    std::thread pusher([&] {
        for (int i = 0; i < 100; ++i) log.Push("line " + std::to_string(i));
        pushed = true;
    });
    EXPECT_TRUE(
        PollUntil("100 lines pushed to a full output", 30000, [&] { return pushed.load(); }));
    std::string read;
    char buffer[4096];
    EXPECT_TRUE(PollUntil("the line that counts the dropped ones", 30000, [&] {
        ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n > 0) read.append(buffer, n);
        log.Push("more");
        return read.find("lines dropped") != std::string::npos;
    }));
    pusher.join();
    EXPECT_NE(std::string::npos, read.find("log: "))
        << read.substr(read.size() > 300 ? read.size() - 300 : 0);
    log.Stop();
    close(pipeFds[0]);
    close(pipeFds[1]);
}

// A flood of refusals from one address gives its first line in full and one
// summary a minute later; a quiet address gives no summary.
TEST(RefusalSummaryTest, OneFullLineThenOneSummaryPerAddressAMinute) {
    RefusalSummary summary;
    EXPECT_TRUE(summary.Note("192.0.2.1", 429, 0));
    for (int i = 0; i < 500; ++i) EXPECT_FALSE(summary.Note("192.0.2.1", i % 2 ? 429 : 503, 10));
    EXPECT_FALSE(summary.Note("192.0.2.1", 403, 20));
    EXPECT_TRUE(summary.Note("192.0.2.2", 403, 30));
    EXPECT_TRUE(summary.Due(59999).empty());
    std::vector<std::string> due = summary.Due(60000);
    ASSERT_EQ(1u, due.size());
    EXPECT_EQ("refused 192.0.2.1 501 more times in a minute (429: 250, 503: 250, 403: 1)", due[0]);
    EXPECT_TRUE(summary.Due(60030).empty());             // 192.0.2.2 had only its full line
    EXPECT_TRUE(summary.Note("192.0.2.1", 429, 60040));  // a new minute
}

TEST(FitToOpenFilesTest, LowersLimitsToTheDescriptorsThereAre) {
    TestServerOptions options;
    EXPECT_EQ("", FitToOpenFiles(4096, &options));
    EXPECT_EQ(32, options.maxConcurrent);
    EXPECT_EQ(1024, options.maxConnections);
    std::string note = FitToOpenFiles(16, &options);
    EXPECT_NE(std::string::npos, note.find("--max-concurrent 32 lowered to 3"));
    EXPECT_EQ(3, options.maxConcurrent);
    EXPECT_EQ(3, options.maxConnections);
    EXPECT_LE(options.maxConcurrent + options.maxConnections + 10, 16);
}

}  // namespace
