// Whether a PCP or NAT-PMP gateway answers, asked beside the UPnP search so
// that choosing the way never waits for the slower of the two. The probe is
// NAT-PMP's external address request: a NAT-PMP gateway answers it, and a
// PCP gateway answers it with "unsupported version", as RFC 6887 §9 asks.
// It neither pumps messages nor traces, so it may run on a thread of its own
// while the caller's thread searches for a UPnP router.
#pragma once

#include <atomic>
#include <string>

namespace pcp {

struct ProbeAnswer {
    bool answered = false;
    bool pcp = false;             // answered with another version: a PCP gateway
    std::string externalAddress;  // a NAT-PMP gateway's external address, when it said
};

// Asks gateway:port three times (waits of 250, 500 and 1000 ms, so at most
// 1.75 s), taking only answers from that address and port that decode as
// an answer; stop ends the waits early (within 10 ms), with no answer.
ProbeAnswer ProbeGateway(const std::string& gateway, int port, const std::atomic<bool>& stop);

}  // namespace pcp
