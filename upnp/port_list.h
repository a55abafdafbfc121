// The port lists of the open and close commands ("8000-8005,9000"), checked
// before anything goes to the router. An item is a port or "low-high"; a
// high end below the low end, or a missing one ("8000-"), makes the single
// port low.
#pragma once

#include <string>

// The most ports one open or close may name, counted after ranges are expanded.
constexpr long kMaxPortsPerCommand = 10;

enum class PortListFault {
    kNone,
    kEmptyItem,  // ",," or a list that is empty or ends in ","
    kBadPort,    // not a number, 0 or above 65535; badItem names it
};

struct PortListCheck {
    PortListFault fault = PortListFault::kNone;
    std::string badItem;  // the item at fault, as written
    long count = 0;       // ports named, when there is no fault
};

PortListCheck CheckPortList(const std::string& ports);

// One port from 1 to 65535, written as decimal digits (spaces around allowed).
bool IsSinglePort(const std::string& text);
