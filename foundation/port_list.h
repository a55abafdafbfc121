// The port-list grammar of the open and close commands ("8000-8005,9000"),
// expanded into single ports. Items are split at "," and ranges at "-",
// keeping empty pieces; numbers are read the way atol reads them.
#pragma once

#include <string>
#include <vector>

// At most this many ports are asked for by one command.
constexpr int kPortsPerCommand = 10;

struct PortToOpen {
    long wanPort;
    long lanPort;
    bool firstOfItem;  // the first port of its list item
};

// The ports an open asks for, in order: WAN item i is paired with LAN item
// i, whose ports are used in turn and start again when they run out; a range
// whose high end is below its low end is its low port. At most
// kPortsPerCommand ports.
std::vector<PortToOpen> PortsToOpen(const std::string& wanPorts, const std::string& lanPorts);

struct PortToClose {
    long wanPort;
    bool firstOfItem;
};

// The ports a close removes: every port of the list up to the tenth, then
// the first port of each later item.
std::vector<PortToClose> PortsToClose(const std::string& wanPorts);
