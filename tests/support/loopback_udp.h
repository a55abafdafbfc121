// A test's own UDP socket on the loopback interface, at a free port the
// system chooses, so that suites running at once on one machine never meet
// on a port.
#pragma once

#include "platform/udp.h"

// Binds socket to 127.0.0.1 at a free port; that port, or 0 when it could
// not be bound.
int BindLoopbackUdp(platform::UdpSocket socket);
