/*
 * Turns the status, body and Retry-After value of a test server's answer into a ServerAnswer, then
 * into a log line naming the cause when the server gave no result. ReadServerAnswer looks for the
 * "result: " line only in a 200 body. KindOf classifies by status first and by body last, and a
 * Retry-After value is kept only for a busy answer. NamedServerUrl builds the request that such a
 * server is asked.
 */
#include "porttest/server_answer.h"

#include <cstdio>

#include "foundation/mbs.h"
#include "foundation/text_catalogue.h"
#include "porttest/port_open_check.h"

namespace {

constexpr char kMarker[] = "result: ";
constexpr size_t kMarkerLength = sizeof kMarker - 1;
constexpr size_t kMaxWord = 20;
// A Retry-After of more digits is no number of seconds worth waiting for.
constexpr size_t kMaxRetryDigits = 6;

bool WordChar(char c) {
    return (c >= 'a' && c <= 'z') || c == '-';
}

// The word must end at CR, LF, "<" or the page end. A blank after it makes the line not count, and
// so does a 21st letter, because the loop stops at 20 and leaves a word character next.
bool ReadAt(const std::string& page, size_t at, std::string* word) {
    size_t start = at + kMarkerLength;
    size_t end = start;
    while (end < page.size() && WordChar(page[end]) && end - start < kMaxWord) ++end;
    if (end == start) return false;
    if (end < page.size() && page[end] != '\r' && page[end] != '\n' && page[end] != '<') {
        return false;
    }
    *word = page.substr(start, end - start);
    return true;
}

// The seconds of Retry-After: digits between blanks; "" for a date or
// anything else.
std::string RetrySeconds(const std::string& value) {
    // "  120\t" gives "120". An HTTP date holds non-digits and gives "", as does a value of seven
    // or more digits.
    size_t start = value.find_first_not_of(" \t");
    if (start == std::string::npos) return std::string();
    size_t end = value.find_last_not_of(" \t") + 1;
    std::string digits = value.substr(start, end - start);
    if (digits.empty() || digits.size() > kMaxRetryDigits) return std::string();
    for (char c : digits) {
        if (c < '0' || c > '9') return std::string();
    }
    return digits;
}

bool HoldsExpected(const ServerAsked& asked, const std::string& body) {
    // A named server must show the result line itself. For a list record, an empty expected text
    // accepts any 200 page; otherwise that text must occur in the body.
    if (asked.named) return false;
    return asked.expected.empty() || FindBytes(body.data(), asked.expected.c_str(), body.size(),
                                               asked.expected.size()) != nullptr;
}

ServerAnswerKind KindOf(const ServerAsked& asked, const ServerAnswer& answer,
                        const std::string& body) {
    // The status is checked before the body, so a 404 page that holds a result line is still
    // kNotATestServer; the body decides the kind only for 200.
    if (answer.status < 0) return ServerAnswerKind::kNoConnection;
    if (answer.status == 0) return ServerAnswerKind::kNoAnswer;
    if (answer.status == 429 || answer.status == 503) return ServerAnswerKind::kBusy;
    if (answer.status == 403) return ServerAnswerKind::kRefused;
    if (answer.status != 200) return ServerAnswerKind::kNotATestServer;
    bool answered = !answer.result.empty() || HoldsExpected(asked, body);
    return answered ? ServerAnswerKind::kAnswered : ServerAnswerKind::kNotATestServer;
}

std::string Format(const char* pattern, const std::string& a, const std::string& b = "") {
    // Output is cut at 511 bytes. The pattern comes from Tr and may use at most two %s.
    char text[512];
    std::snprintf(text, sizeof text, pattern, a.c_str(), b.c_str());
    return text;
}

}  // namespace

ServerAnswer ReadServerAnswer(const ServerAsked& asked, int status, const std::string& body,
                              const std::string& retryAfter) {
    ServerAnswer answer;
    answer.status = status;
    if (status == 200) FindResultLine(body, &answer.result);
    answer.kind = KindOf(asked, answer, body);
    if (answer.kind == ServerAnswerKind::kBusy) answer.retryAfter = RetrySeconds(retryAfter);
    return answer;
}

std::string ServerAnswerLine(const ServerAnswer& answer, const std::string& host) {
    switch (answer.kind) {
        case ServerAnswerKind::kAnswered:
            return std::string();
        case ServerAnswerKind::kNoConnection:
            return Format(Tr("→テストサーバー(%s)に接続できませんでした\r\n"), host);
        case ServerAnswerKind::kNoAnswer:
            return Format(Tr("→テストサーバー(%s)から時間内に応答がありませんでした\r\n"), host);
        case ServerAnswerKind::kBusy:
            if (answer.retryAfter.empty()) {
                return Format(Tr("→テストサーバー(%s)が混み合っています。"
                                 "1分ほどしてから、もう一度試してください\r\n"),
                              host);
            }
            return Format(Tr("→テストサーバー(%s)が混み合っています。"
                             "%s秒後に、もう一度試してください\r\n"),
                          host, answer.retryAfter);
        case ServerAnswerKind::kRefused:
            return Tr(kServerRefusedAddress);
        case ServerAnswerKind::kNotATestServer:
            break;
    }
    // kNotATestServer leaves the switch and lands here, with the status as text, e.g. "(HTTP
    // 404)".
    return Format(Tr("→%sはテストサーバーとして応答しませんでした(HTTP %s)\r\n"), host,
                  std::to_string(answer.status));
}

bool FindResultLine(const std::string& page, std::string* word) {
    // A marker counts only at the page start or after a newline or ">". Each rejected marker moves
    // the search on by one byte.
    for (size_t at = page.find(kMarker); at != std::string::npos; at = page.find(kMarker, at + 1)) {
        bool lineStart = at == 0 || page[at - 1] == '\n' || page[at - 1] == '>';
        if (lineStart && ReadAt(page, at, word)) return true;
    }
    return false;
}

std::string NamedServerUrl(const std::string& base, const std::string& portText, bool udp) {
    std::string url = base;
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url + "/cgi-bin/port_scan.php?port=" + portText + (udp ? "&prot=1" : "");
}
