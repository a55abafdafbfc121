// The line "seen: ADDRESS PORT" with which sluice-testserver reports the
// address and TCP source port that a request came from, on its probe page
// and its whoami page.
#pragma once

#include <string>

struct SeenEnd {
    std::string address;  // dotted IPv4
    int port = 0;
};

// The first line of page that reads "seen: " + a dotted IPv4 address + " " +
// a port of 1 to 65535, ending there (end of line, "<" or the end of the
// page). False when there is none; seen is then left alone.
bool FindSeenLine(const std::string& page, SeenEnd* seen);
