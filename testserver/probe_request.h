// The requests sluice-testserver answers: GET .../cgi-bin/port_scan.php?port=N
// for TCP, with "&prot=1" for UDP, and GET .../cgi-bin/whoami, which only
// reports the requester's address and source port. Anything else is refused;
// nothing in the request can name the host that is probed.
#pragma once

#include <string>

struct Probe {
    int port = 0;
    bool udp = false;
    bool whoami = false;  // no probe: only the address and port seen
};

// HTTP status for a request head: 200 with probe filled, 400 for a probe
// without a valid port or a malformed request line, 404 for another path, 405
// for another method, 505 for an HTTP version other than 1.0 and 1.1.
int ParseProbeRequest(const std::string& head, Probe* probe);

// The request line made safe for a log line: printable ASCII only, at most
// 200 characters.
std::string LoggableRequestLine(const std::string& head);
