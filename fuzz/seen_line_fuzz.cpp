// The "seen: ADDRESS PORT" line in a test server's page, which comes from the
// Internet. What is found must be a dotted address of at most 15 characters
// and a port of 1 to 65535 that the page really holds.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "porttest/seen_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string page(reinterpret_cast<const char*>(data), size);
    SeenEnd seen;
    if (!FindSeenLine(page, &seen)) {
        if (!seen.address.empty() || seen.port != 0) std::abort();
        return 0;
    }
    if (seen.address.size() < 7 || seen.address.size() > 15) std::abort();
    if (seen.port < 1 || seen.port > 65535) std::abort();
    std::string line = "seen: " + seen.address + " " + std::to_string(seen.port);
    if (page.find(line) == std::string::npos) std::abort();
    return 0;
}
