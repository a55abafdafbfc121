// A number in a router's answer (the lease of a mapping entry, its internal
// port): either -1, or the value of the digits that stand between the blanks,
// never beyond 2^31-1.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "upnp/mapping_actions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    int value = RouterNumber(text);
    if (value < -1) std::abort();
    if (value == -1) return 0;
    size_t start = text.find_first_not_of(" \t\r\n");
    size_t end = text.find_last_not_of(" \t\r\n");
    if (start == std::string::npos) std::abort();
    std::string digits = text.substr(start, end - start + 1);
    if (digits.find_first_not_of("0123456789") != std::string::npos) std::abort();
    size_t first = digits.find_first_not_of('0');
    std::string expected = first == std::string::npos ? "0" : digits.substr(first);
    if (std::to_string(value) != expected) std::abort();
    return 0;
}
