// Runs the keeping engine against the in-memory router and a simulated clock
// for a week of ten mappings (3600 s leases, a check every 60 s, the router
// restarting once a day), ticking whenever the engine says it has work, as
// the program's timer does. Reports the CPU time per check of the ten
// mappings (engine and in-memory router together) and the peak memory after
// the first open and at the end of the week; flat memory means the engine
// keeps nothing per check.
//
//   build/bench/keeping_engine_bench
//
// Not a test: never registered with CTest.
#include <sys/resource.h>
#include <time.h>

#include <cstdio>
#include <string>

#include "keep/keeping_engine.h"
#include "tests/keep/fake_router.h"

namespace {

constexpr int kMappings = 10;
constexpr int64_t kWeekMs = 7LL * 24 * 3600 * 1000;
constexpr int64_t kDayMs = 24LL * 3600 * 1000;

double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

long PeakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main() {
    int64_t now = 0;
    keep_test::FakeRouter router(&now);
    long events = 0;
    keep::KeepingEngine engine(
        router, [&now] { return now; }, keep::KeepSettings(),
        [&events](const keep::KeepEvent&) { ++events; });
    for (int i = 0; i < kMappings; ++i) {
        portmap::MappingRequest request;
        request.protocol = "TCP";
        request.externalPort = 20000 + i;
        request.lanAddress = "192.168.1.5";
        request.lanPort = 20000 + i;
        request.description = "Bench" + std::to_string(20000 + i) + "T";
        engine.Open(request, true);
    }
    long peakAtStart = PeakKiB();
    int checksBefore = router.checks;
    int64_t nextRestart = kDayMs;
    double cpuStart = CpuSeconds();
    while (now < kWeekMs) {
        now += std::max<int64_t>(engine.MsUntilDue(), 1);
        if (now >= nextRestart) {
            router.Restart();
            nextRestart += kDayMs;
        }
        engine.Tick();
    }
    double cpu = CpuSeconds() - cpuStart;
    long peakAtEnd = PeakKiB();
    int rounds = (router.checks - checksBefore) / kMappings;
    engine.Stop();
    std::printf("simulated week: %d checks of %d mappings, %d adds, %ld events\n", rounds,
                kMappings, router.adds, events);
    std::printf("CPU per check of %d mappings: %.2f us (goal < 1000 us)\n", kMappings,
                rounds ? cpu * 1e6 / rounds : 0.0);
    std::printf(
        "peak memory: %ld KiB after the open, %ld KiB after the week (growth %ld KiB, goal "
        "< 100 KiB)\n",
        peakAtStart, peakAtEnd, peakAtEnd - peakAtStart);
    return 0;
}
