/*
 * Turns the first line of a request head into an HTTP status and a Probe; header lines after it
 * are never looked at. Method, version and path are checked in that order, so a request with
 * several faults gets the status of the first one. LoggableRequestLine uses the same first-line
 * split to produce text that can go into a log line.
 */
#include "testserver/probe_request.h"

#include <cstdlib>

namespace {

// Paths are matched by suffix, so any prefix is accepted: "/x/cgi-bin/whoami" counts as whoami.
constexpr char kScript[] = "/cgi-bin/port_scan.php";
constexpr char kWhoami[] = "/cgi-bin/whoami";
constexpr size_t kMaxLogged = 200;

// The line ends at the first CR or LF; a head with neither is taken whole.
std::string RequestLine(const std::string& head) {
    return head.substr(0, head.find_first_of("\r\n"));
}

// The value of name in the query ("" when absent).
std::string QueryValue(const std::string& query, const std::string& name) {
    // Pairs are split at '&' and the first pair starting with "name=" wins. The <= lets an empty
    // last pair be looked at. Example: for "port=80&prot=1" and "prot", the pair "port=80" fails,
    // start becomes 8, and "prot=1" yields "1". Values are not percent-decoded.
    size_t start = 0;
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        std::string pair = query.substr(start, end - start);
        if (pair.compare(0, name.size() + 1, name + "=") == 0) return pair.substr(name.size() + 1);
        start = end + 1;
    }
    return std::string();
}

// 1-65535 written in decimal digits only, else 0.
int PortValue(const std::string& text) {
    // Up to five digits are checked before strtol, so it cannot overflow. "080" gives 80, while
    // "+80", "8 0" and "100000" give 0.
    if (text.empty() || text.size() > 5) return 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
    }
    long port = std::strtol(text.c_str(), nullptr, 10);
    return port >= 1 && port <= 65535 ? static_cast<int>(port) : 0;
}

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

// The method must be exactly "GET" before the first space, and the version is everything after the
// second space. So "GET /a b HTTP/1.1" has the version "b HTTP/1.1" and gets 400.
int ParseProbeRequest(const std::string& head, Probe* probe) {
    std::string line = RequestLine(head);
    size_t space = line.find(' ');
    if (space == std::string::npos) return 400;
    if (line.compare(0, space, "GET") != 0) return 405;
    size_t targetEnd = line.find(' ', space + 1);
    if (targetEnd == std::string::npos) return 400;
    std::string version = line.substr(targetEnd + 1);
    if (version.compare(0, 5, "HTTP/") != 0) return 400;
    // Text that starts with "HTTP/" but is another version, such as "HTTP/2", gets 505; anything
    // else was already 400.
    if (version != "HTTP/1.0" && version != "HTTP/1.1") return 505;
    std::string target = line.substr(space + 1, targetEnd - space - 1);
    size_t mark = target.find('?');
    std::string path = target.substr(0, mark);
    std::string query = mark == std::string::npos ? std::string() : target.substr(mark + 1);
    // whoami is checked before the probe path and ignores the query entirely.
    if (EndsWith(path, kWhoami)) {
        probe->whoami = true;
        return 200;
    }
    if (!EndsWith(path, kScript)) return 404;
    probe->port = PortValue(QueryValue(query, "port"));
    // Only "prot=1" selects UDP; a missing or other value means TCP.
    probe->udp = QueryValue(query, "prot") == "1";
    return probe->port != 0 ? 200 : 400;
}

std::string LoggableRequestLine(const std::string& head) {
    std::string line = RequestLine(head);
    std::string safe;
    for (char c : line) {
        if (safe.size() >= kMaxLogged) break;
        // Tabs, control bytes and every byte of a multibyte character become '?', and output stops
        // at kMaxLogged characters.
        safe += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return safe;
}
