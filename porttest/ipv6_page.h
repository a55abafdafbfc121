// The test server's page fetched over IPv6 for the port-open test: the name
// is resolved and the connection made over IPv6 only, from the address under
// test, so that the server probes that address back and no other.
#pragma once

#include <string>

enum class Ipv6PageResult {
    kAnswered,       // an answer with a status line came; status and body are set
    kNoIpv6Address,  // the server's host has no IPv6 address (an IPv4 address, or a
                     // name without one); nothing was sent
    kNoConnection,   // the connection failed or no complete answer came in time
};

struct Ipv6Page {
    int status = 0;
    std::string body;   // as received
    std::string error;  // what went wrong, for the trace log
};

// The host of an http URL: "example.com", "192.0.2.1", or an IPv6 address
// without its brackets ("http://[2001:db8::1]:8080/" gives "2001:db8::1").
std::string UrlHost(const std::string& url);

// True when host is a dotted IPv4 address ("192.0.2.1").
bool IsDottedIpv4(const std::string& host);

// GET of url over IPv6 from sourceAddress. A host name is looked up first
// (5000 ms at most); then the request has limitMs in all. Runs on a worker
// thread while pending events are dispatched, and returns within those
// limits and a second more: a lookup that has not ended by then is left to
// finish alone, and nothing is sent after it.
Ipv6PageResult FetchPageOverIpv6(const std::string& url, const std::string& sourceAddress,
                                 int limitMs, Ipv6Page* page);
