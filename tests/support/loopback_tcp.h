// A TCP port of the test's own on the loopback interface, chosen by the
// system, so that suites running at once on one machine never meet on a port.
#pragma once

// While it lives, connections to its port on 127.0.0.1 are refused: a socket
// is bound there and never listens, so no other program can take the port.
class HeldClosedPort {
  public:
    HeldClosedPort();
    ~HeldClosedPort();
    HeldClosedPort(const HeldClosedPort&) = delete;
    HeldClosedPort& operator=(const HeldClosedPort&) = delete;

    // The port, or 0 when none could be bound.
    int port() const { return port_; }
    // Gives the port up for a program that is to listen there; the port.
    int Release();

  private:
    int socket_ = -1;
    int port_ = 0;
};
