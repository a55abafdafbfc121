// One IPv6 multicast question and the unicast answers to it, for the SSDP
// search of the router's IPv6 firewall service.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {

struct Udp6Question {
    std::string source;       // local address to send from (and answers come to)
    unsigned interfaceIndex;  // the link of the multicast group
    std::string group;        // "ff02::c"
    int port = 1900;
    std::string request;
    int maxBytes = 2048;  // a longer answer is dropped
    int maxAnswers = 16;
    int limitMs = 3000;  // for the whole exchange
    // Ends the wait early once it is true for an answer; null waits on.
    std::function<bool(const std::string&)> enough;
};

// Sends the question once, then collects answers until the limit passes,
// maxAnswers came or an answer was enough. 0 or the system's error number of the failed step.
int Udp6Ask(const Udp6Question& question, std::vector<std::string>* answers);

}  // namespace platform
