// The host of a test server's URL from the test-server list (a downloaded
// file), which decides whether the port test asks it over IPv6. The host must
// be a piece of the URL, and a dotted IPv4 address only when it is one.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "porttest/ipv6_page.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string url(reinterpret_cast<const char*>(data), size);
    std::string host = UrlHost(url);
    if (url.find(host) == std::string::npos) std::abort();
    if (!IsDottedIpv4(host)) return 0;
    if (host.size() < 7 || host.size() > 15) std::abort();
    if (host.find_first_not_of("0123456789.") != std::string::npos) std::abort();
    return 0;
}
