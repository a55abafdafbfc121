// The IPv6 half of the port-open test: after the IPv4 test, the port is
// listened on at this computer's global IPv6 address and the same test
// server is asked over IPv6 to connect back. The router is asked for nothing:
// the test shows whether the pinhole that an open with 設定/IPv6 on made (or
// the router's own firewall setting) lets the port in.
#pragma once

#include <functional>
#include <string>

#include "porttest/server_answer.h"

// The IPv6 verdict: 1 passed, -1 failed, "" none; and the address it holds for.
constexpr char kSetupTestIpv6Key[] = "//ini/設定/SetupTestIPv6";
constexpr char kSetupTestIpv6AddressKey[] = "//ini/設定/SetupTestIPv6Address";

// Whether, and at which address, the test runs over IPv6; the caller decides
// from the settings (app/commands/port_test_families.h).
struct Ipv6TestPlan {
    enum Kind {
        kNotAsked,    // IPv6 is off: the test and its log stay IPv4 only
        kTest,        // test over IPv6 at address
        kNotOffered,  // asked, but this computer has no global IPv6 address
        kCannotTest,  // asked, but the settings do not allow it (reason says why)
    };
    Kind kind = kNotAsked;
    std::string address;
    std::string reason;  // for kNotOffered and kCannotTest, one line without line end
};

enum class Ipv6TestOutcome {
    kNotAsked,
    kNotOffered,  // no global IPv6 address
    kNotTested,   // asked, but the check could not be made
    kPassed,
    kFailed,  // the server was asked over IPv6 and the port was not reached
};

// "passed", "failed", "not-tested", "not-offered"; "" for kNotAsked.
const char* Ipv6TestWord(Ipv6TestOutcome outcome);

// What the IPv6 check needs from the running test.
struct Ipv6CheckSteps {
    std::function<void(const std::string&)> log;
    // Waits while the listener status is status, up to ms; false when the
    // test was cancelled meanwhile.
    std::function<bool(int status, int ms)> waitWhileStatus;
};

// Listens at plan.address and asks the IPv4 test's server (no URL: none)
// over IPv6, its answer read as the IPv4 test reads it. Logs every step and
// stores the verdict in SetupTestIPv6 and SetupTestIPv6Address when the
// server was asked.
Ipv6TestOutcome CheckOverIpv6(const Ipv6TestPlan& plan, const std::string& protocol,
                              const std::string& portText, const ServerAsked& server,
                              const Ipv6CheckSteps& steps);

// Forgets a stored IPv6 verdict: a test that did not check IPv6 leaves none
// behind.
void ForgetIpv6Verdict();
