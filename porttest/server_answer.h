// What a test server's answer to the port test's request says: its result,
// or the cause seen when it gave none (no connection, no answer in time,
// busy, refused, or a page that is no test server's). The IPv4 and the IPv6
// check read it the same way.
#pragma once

#include <string>

// The server a test asks and what its answer must hold.
struct ServerAsked {
    std::string url;       // the request URL; "" when no server is known
    std::string expected;  // a list record's reply text; "" matches any page
    // A server named by its URL, not a list record: its answer must hold the
    // result line, whatever else it holds.
    bool named = false;
};

enum class ServerAnswerKind {
    kAnswered,        // the result line, or a list record's reply text
    kNoConnection,    // the connection failed, or the request could not be sent
    kNoAnswer,        // no whole answer within the time limit
    kBusy,            // 429 or 503
    kRefused,         // 403: the server refused to probe this address
    kNotATestServer,  // any other status, or a page without the result
};

struct ServerAnswer {
    ServerAnswerKind kind = ServerAnswerKind::kNoAnswer;
    int status = 0;
    std::string result;      // the result line's word ("reached"); "" when none
    std::string retryAfter;  // a busy answer's Retry-After in seconds; "" when none
};

// Reads an answer: status as HttpRequest gives it (-1 no connection, 0 no
// whole answer), the body as received and the Retry-After header's value.
ServerAnswer ReadServerAnswer(const ServerAsked& asked, int status, const std::string& body,
                              const std::string& retryAfter);

// The log line that names the cause of an answer other than kAnswered
// (CP932, in the chosen language, ending in CR LF); host names the server.
std::string ServerAnswerLine(const ServerAnswer& answer, const std::string& host);

// The word of the first line of page that reads "result: " and a word of
// lowercase ASCII letters and hyphens (at most 20), ending the line (end of
// line, "<" or the end of the page). False when there is none.
bool FindResultLine(const std::string& page, std::string* word);

// The request URL for a sluice-testserver at base ("http://host:port" with
// an optional path): its port_scan.php for port, with "&prot=1" for UDP.
std::string NamedServerUrl(const std::string& base, const std::string& portText, bool udp);
