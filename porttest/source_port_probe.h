// Asks the test server's whoami page which address and TCP source port it
// saw, over connections from local ports that this computer binds itself.
// The ports differ in bits 4 to 11, so that a router that rewrites source
// ports into one MAP-E port set shows up as three answers that share them.
#pragma once

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "porttest/seen_line.h"

struct WhoamiTarget {
    std::string host;
    std::string port;
    std::string path;  // ".../cgi-bin/whoami"
};

// The whoami page beside a probe URL of the test-server list:
// "http://host:8080/cgi-bin/port_scan.php?port=1" gives host, "8080" and
// "/cgi-bin/whoami". False for a URL that is not plain http or whose port is
// no port.
bool WhoamiTargetOf(const std::string& probeUrl, WhoamiTarget* target);

// A local port from 32768 to 65535 whose bits 4 to 11 differ from those of
// every port in taken.
int PickSourcePort(const std::vector<int>& taken, std::mt19937& random);

// What one connection from a chosen local port brought back.
struct SourcePortProbe {
    int localPort = 0;
    SeenEnd seen;
};

// Asks target count times, each from a fresh local port picked as above
// (another one when a port is in use, up to 20 times). Each connection has at
// most limitMs from the connect to the end of the answer, and pending events
// are dispatched meanwhile. Stops at the first connection that fails or whose
// answer has no seen line, and when stop() turns true; returns the answers
// that came, in order.
std::vector<SourcePortProbe> AskFromOwnPorts(const WhoamiTarget& target, int count, int limitMs,
                                             const std::function<bool()>& stop);
