// A keeper of ten ports over one simulated day, with real HTTP to the lab
// router for every add, renewal and check, as `sluicectl keep` sends them
// (the program's own client): the keeping engine over the UPnP mapper, its
// clock simulated, ticked whenever it says it has work. Reports the resident
// memory after the ten opens and at the end of the day, and what was sent.
// Run it in the lab's client namespace (bench/light_bench.sh does).
//
//   keeper_day_bench [lease seconds] [check seconds]
//
// Not a test: never registered with CTest.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "keep/keeping_engine.h"
#include "net/router_http.h"
#include "portmap/upnp_mapper.h"
#include "upnp/igd_session.h"

namespace {

constexpr int kMappings = 10;
constexpr int64_t kDayMs = 24LL * 3600 * 1000;
constexpr char kLanAddress[] = "10.77.0.2";

// VmRSS of this process in KiB, 0 when unreadable.
long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return 0;
}

portmap::MappingRequest Request(int i) {
    portmap::MappingRequest request;
    request.protocol = "TCP";
    request.externalPort = 21000 + i;
    request.lanAddress = kLanAddress;
    request.lanPort = 21000 + i;
    request.description = "Keep" + std::to_string(21000 + i) + "T";
    return request;
}

}  // namespace

int main(int argc, char** argv) {
    keep::KeepSettings settings;
    settings.leaseSeconds = argc > 1 ? std::atoi(argv[1]) : 3600;
    settings.checkSeconds = argc > 2 ? std::atoi(argv[2]) : 600;
    SetRequestCarrier(RequestCarrier::kOwnClient);
    UPnpInit(RouterPace::kEvents);
    if (glb_IgdState != 1) {
        std::fprintf(stderr, "no router found: %s\n", glb_IgdMessage.c_str());
        return 1;
    }
    int64_t now = 0;
    long events = 0, failures = 0;
    portmap::UpnpMapper mapper;
    keep::KeepingEngine engine(
        mapper, [&now] { return now; }, settings,
        [&](const keep::KeepEvent& event) {
            ++events;
            failures += event.kind == keep::EventKind::kOpenFailed ||
                        event.kind == keep::EventKind::kRouterLost;
        });
    for (int i = 0; i < kMappings; ++i) engine.Open(Request(i), false);
    long atStart = ResidentKiB();
    long ticks = 0;
    while (now < kDayMs) {
        now += std::max<int64_t>(engine.MsUntilDue(), 1);
        engine.Tick();
        ++ticks;
    }
    long atEnd = ResidentKiB();
    engine.Stop();
    std::printf(
        "simulated day: %d ports, lease %d s, check every %d s, %ld ticks, %ld events, "
        "%ld failures\n",
        kMappings, settings.leaseSeconds, settings.checkSeconds, ticks, events, failures);
    std::printf("resident: %ld KiB after the opens, %ld KiB after the day (growth %ld KiB)\n",
                atStart, atEnd, atEnd - atStart);
    return failures == 0 ? 0 : 1;
}
