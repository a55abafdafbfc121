// A test server's answer, which comes from the Internet: the first byte
// picks the status and whether the server was named, the rest is the page
// (and, for a busy answer, its Retry-After). A result word found is lowercase
// ASCII letters and hyphens that the page holds after "result: "; a wait is
// digits only; every answer but a test server's gets a line of its own.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "porttest/server_answer.h"

namespace {

const int kStatuses[] = {-1, 0, 200, 200, 200, 403, 404, 429, 503, 500};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    ServerAsked asked{"http://t/cgi-bin/port_scan.php?port=80", "", (data[0] & 0x80) != 0};
    int status = kStatuses[(data[0] & 0x7F) % (sizeof kStatuses / sizeof kStatuses[0])];
    std::string page(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string word;
    if (FindResultLine(page, &word)) {
        if (word.empty() || word.size() > 20) std::abort();
        for (char c : word) {
            if (!((c >= 'a' && c <= 'z') || c == '-')) std::abort();
        }
        if (page.find("result: " + word) == std::string::npos) std::abort();
    }
    ServerAnswer answer = ReadServerAnswer(asked, status, page, page);
    for (char c : answer.retryAfter) {
        if (c < '0' || c > '9') std::abort();
    }
    bool answered = answer.kind == ServerAnswerKind::kAnswered;
    if (answered != ServerAnswerLine(answer, "t").empty()) std::abort();
    if (answered && status != 200) std::abort();
    return 0;
}
