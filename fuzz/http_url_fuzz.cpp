// A URL that a device on the LAN names (LOCATION, URLBase, control URL), taken
// apart for a request of the program's own. What it gives must stand in a
// request line and a Host line as it is.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/http_url.h"

namespace {

bool FitsLine(const std::string& text) {
    for (unsigned char c : text) {
        if (c <= 0x20 || c >= 0x7F) return false;
    }
    return !text.empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string url(reinterpret_cast<const char*>(data), size);
    HttpUrlParts parts;
    if (!SplitHttpUrl(url, &parts)) return 0;
    if (!FitsLine(parts.target) || parts.target[0] != '/') std::abort();
    if (!FitsLine(parts.hostHeader) || !FitsLine(parts.host)) std::abort();
    if (parts.port < 1 || parts.port > 65535) std::abort();
    if (parts.ipv6Literal != (parts.hostHeader[0] == '[')) std::abort();
    return 0;
}
