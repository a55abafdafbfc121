/*
 * Finds the first "seen: " that starts a line (at the page start, after a newline or after ">")
 * and is followed by a dotted IPv4 address, one blank and a port ending at a line end, "<" or the
 * page end. ReadAt fills a local SeenEnd and copies it out only on success, so a rejected
 * candidate leaves seen untouched while the search moves on one byte.
 */
#include "porttest/seen_line.h"

namespace {

constexpr char kMarker[] = "seen: ";
constexpr size_t kMarkerLength = sizeof kMarker - 1;

bool Digit(char c) {
    return c >= '0' && c <= '9';
}

// Reads 1 to maxDigits digits at *at into value.
bool Number(const std::string& text, size_t* at, size_t maxDigits, long* value) {
    size_t start = *at;
    long number = 0;
    while (*at < text.size() && Digit(text[*at]) && *at - start < maxDigits) {
        number = number * 10 + (text[(*at)++] - '0');
    }
    *value = number;
    return *at > start && (*at >= text.size() || !Digit(text[*at]));
}

bool Address(const std::string& text, size_t* at, std::string* address) {
    size_t start = *at;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (*at >= text.size() || text[*at] != '.') return false;
            ++*at;
        }
        long value = 0;
        if (!Number(text, at, 3, &value) || value > 255) return false;
    }
    *address = text.substr(start, *at - start);
    return true;
}

bool LineEnd(const std::string& text, size_t at) {
    return at == text.size() || text[at] == '\r' || text[at] == '\n' || text[at] == '<';
}

bool ReadAt(const std::string& page, size_t at, SeenEnd* seen) {
    SeenEnd found;
    long port = 0;
    at += kMarkerLength;
    if (!Address(page, &at, &found.address)) return false;
    if (at >= page.size() || page[at] != ' ') return false;
    ++at;
    // Five digits at most, then the range check: "65536" is read but rejected, and "123456" fails
    // because a sixth digit follows.
    if (!Number(page, &at, 5, &port) || port < 1 || port > 65535) return false;
    if (!LineEnd(page, at)) return false;
    found.port = static_cast<int>(port);
    *seen = found;
    return true;
}

}  // namespace

bool FindSeenLine(const std::string& page, SeenEnd* seen) {
    for (size_t at = page.find(kMarker); at != std::string::npos; at = page.find(kMarker, at + 1)) {
        bool lineStart = at == 0 || page[at - 1] == '\n' || page[at - 1] == '>';
        if (lineStart && ReadAt(page, at, seen)) return true;
    }
    return false;
}
