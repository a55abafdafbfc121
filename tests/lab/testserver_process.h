// sluice-testserver run in the lab's "internet" namespace for the port-open
// test's lab programs: started in the background, stopped by its process id.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/support/lab_router.h"
#include "tests/support/poll_until.h"

namespace lab {

// Where the lab's test server listens, behind router 1's WAN side.
constexpr char kTestServerAddress[] = "198.51.100.2:8080";

// With the lab's IPv6: both families, so also 2001:db8:100::2 port 8080.
constexpr char kDualStackTestServerAddress[] = "[::]:8080";

// Starts the server at listen with a rate cap high enough for many tests a
// minute and waits until it answers; returns its process id, or 0.
inline int StartTestServer(const std::string& listen = kTestServerAddress) {
    CommandResult started = RunInNamespace(
        kInternetNamespace, std::string(SLUICE_TESTSERVER) + " --listen " + listen +
                                " --per-minute 1000 --allow-private >/dev/null 2>&1 & echo $!");
    int pid = std::atoi(started.output.c_str());
    bool listening = pid > 0 && PollUntil(30000, [] {
                         return RunInNamespace(kInternetNamespace, "ss -Hltn 'sport = :8080'")
                                    .output.find("8080") != std::string::npos;
                     });
    return listening ? pid : 0;
}

// Stops the server and waits until it is gone, so the next one can bind.
inline void StopTestServer(int pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    std::string proc = "/proc/" + std::to_string(pid);
    PollUntil(30000, [&proc] { return access(proc.c_str(), F_OK) != 0; });
}

}  // namespace lab
