// Taking apart an absolute http URL that a device on the LAN named (a
// LOCATION, a URLBase, a control URL), for a request of the program's own.
#pragma once

#include <string>

struct HttpUrlParts {
    std::string host;          // a name, dotted IPv4, or IPv6 without brackets ("%zone" kept)
    bool ipv6Literal = false;  // host came in brackets
    int port = 80;
    std::string hostHeader;  // the Host line's value: the port only when not 80, IPv6 in brackets
    std::string target;      // path and query for the request line; "/" when the URL has none
};

// False for any scheme but http, a user name, an empty or unterminated host,
// a port that is no number from 1 to 65535, or a byte that cannot stand in a
// request line (controls, blanks, bytes above 0x7E). A fragment is dropped;
// "%25" in a bracketed host stands for the "%" before a zone.
bool SplitHttpUrl(const std::string& url, HttpUrlParts* parts);
