// The probes sluice-testserver sends back to a requester: a TCP connection
// with a short request line, or one small UDP datagram, over IPv4 or IPv6.
#pragma once

#include "testserver/peer_address.h"

struct ProbeLimits {
    int connectMs = 2000;  // the connection must be made within this
    int readMs = 1500;     // the listener's reply is read for at most this
    int totalMs = 3000;    // the whole probe, reply included
};

enum class ProbeResult {
    kReached,       // connected, or the datagram was sent
    kNotReached,    // refused, unreachable or no answer in time
    kLocalFailure,  // this host could not make the probe (no socket, no port)
};

// The request line sent at once on a probe connection.
extern const char kProbeRequestLine[];
// The payload of a UDP probe.
extern const char kProbeDatagram[];

// Connects to address at port, sends the request line and reads the reply
// until the peer closes or a limit passes.
ProbeResult ProbeTcp(const PeerAddress& address, int port, const ProbeLimits& limits);

// Sends one datagram to address at port.
ProbeResult ProbeUdp(const PeerAddress& address, int port);
