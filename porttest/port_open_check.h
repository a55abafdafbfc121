// The port-open test: listens on the port itself, checks that a local
// connection reaches it (TCP), opens the port on the router, listens again
// and asks an external test server from the list to connect back. Every step
// is logged; the verdict goes into the setting SetupTest.
#pragma once

#include <string>

#include "porttest/ipv6_port_check.h"
#include "porttest/line_verdict.h"

// Where the test reports: the log text of the router information window, or
// standard output for a run without a window.
class PortTestOutput {
  public:
    virtual ~PortTestOutput() = default;
    // The log has grown by added; whole is the log so far.
    virtual void ShowLog(const std::string& whole, const std::string& added) = 0;
    // A message box with an OK button; returns when it is closed.
    virtual void ShowMessage(const std::string& text) = 0;
};

enum class PortTestOutcome {
    kNotRun,  // ended before the external check; SetupTest unchanged
    kFailed,  // SetupTest -1
    kPassed,  // SetupTest 1
};

// The log header and the failure banner.
extern const char* const kPortTestHeader;
extern const char* const kPortTestFailed;
// The line logged when no test server is known to send the request to.
extern const char* const kNoTestServerLine;
// The line logged when the server refused to probe the requester's address.
extern const char* const kServerRefusedAddress;

// Runs the test for protocol "TCP" or "UDP" on the port text (read as a
// decimal number after leading blanks; used as typed in the log and the
// mapping), mapping it to lanAddress. A mapping the test adds is deleted on
// every way out, a cancelled test included. When the outside check fails, the
// test asks the test server's whoami page from three local ports of its own
// and logs the verdict on the line (glb_LineVerdict).
// Unless ipv6 is kNotAsked, the log then tells the two families apart, and
// once the IPv4 test has reached its outside check the port is tested over
// IPv6 as well (glb_Ipv6TestOutcome). The result is kPassed only when every
// family asked for passed or was not offered by the computer (no global IPv6
// address).
PortTestOutcome PortOpenTest(const std::string& protocol, const std::string& portText,
                             const std::string& lanAddress, PortTestOutput& output,
                             const Ipv6TestPlan& ipv6 = Ipv6TestPlan());

// The verdict on the line of the last test in this process: open after a
// pass, the cause found after a failed outside check, unknown otherwise.
// Owned by port_open_check.cpp.
extern LineVerdict glb_LineVerdict;
// How the IPv6 half of the last test in this process went. Owned by
// port_open_check.cpp.
extern Ipv6TestOutcome glb_Ipv6TestOutcome;

// True while a test runs.
bool PortTestRunning();
// Asks the running test to stop at its next wait and clean up. Safe to call
// from a signal handler.
void CancelPortTest();

void ResetPortOpenTestForTests();
