// The port-list grammar of every command that takes ports ("8000-8005,9000"):
// items separated by ",", each a port from 1 to 65535 or a range
// "low-high", written in decimal digits. The window's fields, the batch
// command lines and sluicectl's PORTS words all read their lists here.
#pragma once

#include <optional>
#include <string>
#include <vector>

// At most this many ports are asked for by one command.
constexpr int kPortsPerCommand = 10;

// How strictly a list is read.
enum class PortListStyle {
    // The window's fields and the batch command lines: spaces around a number
    // are allowed, and a range whose high end is below its low end, or that
    // has none ("8000-"), is its low port.
    kLenient,
    // sluicectl's words: digits and "-" only, a range's high end written and
    // not below its low end.
    kStrict,
};

enum class PortListFault {
    kNone,
    kEmptyItem,  // ",," or a list that is empty or ends in ","
    kBadPort,    // not a number, 0 or above 65535; badItem names it
};

struct PortListItem {
    long low = 0;
    long high = 0;  // at least low
};

struct PortListCheck {
    PortListFault fault = PortListFault::kNone;
    std::string badItem;               // the item at fault, as written
    std::vector<PortListItem> ranges;  // the items in order, when there is no fault
    long count = 0;                    // ports named, when there is no fault
};

// Reads the whole list; the first item at fault ends the reading.
PortListCheck CheckPortList(const std::string& ports,
                            PortListStyle style = PortListStyle::kLenient);

// One port from 1 to 65535, written as decimal digits (spaces around allowed).
bool IsSinglePort(const std::string& text);
// The same port as a number, read as the style reads each end of a range;
// nothing for any other text.
std::optional<int> ReadPort(const std::string& text,
                            PortListStyle style = PortListStyle::kLenient);

struct PortToOpen {
    long wanPort;
    long lanPort;
    bool firstOfItem;  // the first port of its list item
};

// The ports an open asks for, in order, from lists read leniently: WAN item
// i is paired with LAN item i, whose ports are used in turn and start again
// when they run out. An item that is empty or no port, and a LAN item
// missing, give port 0 once. At most kPortsPerCommand ports.
std::vector<PortToOpen> PortsToOpen(const std::string& wanPorts, const std::string& lanPorts);

struct PortToClose {
    long wanPort;
    bool firstOfItem;
};

// The ports a close removes: every port of the list up to the tenth, then
// the first port of each later item.
std::vector<PortToClose> PortsToClose(const std::string& wanPorts);
