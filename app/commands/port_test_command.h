// The port-open test without a window: "/porttest [port] [TCP|UDP]". The log
// goes to standard output as UTF-8 lines, SetupTest is stored, and the run
// ends with 1 when the outside connection succeeded (over IPv6 too, when
// 設定/IPv6 is on and the computer has a global IPv6 address), 2 otherwise.
// The last line is always "verdict: WORD", the verdict on the line for
// scripts; with 設定/IPv6 on, a line "ipv6: WORD" comes before it.
#pragma once

#include <ostream>
#include <string>

#include "app/main_fields.h"

class AppUi;

// Log text made fit for a terminal: CP932 to UTF-8, line ends as "\n", every
// other control character removed (a router's or server's text may hold any).
std::string TerminalText(const std::string& cp932);

// SIGINT and SIGTERM cancel the running port-open test for as long as this
// lives; the test then removes its mapping before it ends.
class PortTestSignalGuard {
  public:
    PortTestSignalGuard();
    ~PortTestSignalGuard();
    PortTestSignalGuard(const PortTestSignalGuard&) = delete;
    PortTestSignalGuard& operator=(const PortTestSignalGuard&) = delete;

  private:
    void (*oldInt_)(int);
    void (*oldTerm_)(int);
};

// Runs the test for ① (or the stored test port) and the protocol of the
// command line, to the LAN address ④ the start-up chose; writes to out and
// asks ui to end the process. SIGINT and SIGTERM stop the test, which then
// removes its mapping before the run ends.
void PortTestCommand(AppUi& ui, const MainFields& fields, std::ostream& out);
