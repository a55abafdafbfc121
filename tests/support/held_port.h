// A TCP port of the test's own, chosen by the system, so that suites running
// at once on one machine never meet on a port.
#pragma once

// While it lives, a socket with SO_REUSEADDR is bound at the port and never
// listens: connections there are refused and no other program can bind the
// port, yet the code under test, whose listeners set SO_REUSEADDR too, takes
// it over by listening there. The port is never free between the test
// choosing it and the code under test taking it.
class HeldPort {
  public:
    // On 127.0.0.1, or on every IPv4 address (0.0.0.0) for code that
    // listens there.
    enum class Where { kLoopback, kEveryAddress };

    explicit HeldPort(Where where = Where::kLoopback);
    ~HeldPort();
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;

    // The port, or 0 when none could be bound.
    int port() const { return port_; }

  private:
    int socket_ = -1;
    int port_ = 0;
};
