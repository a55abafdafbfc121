// The file of kept pinholes as anyone may have written it: parsed, and when
// accepted, written back and parsed again to the same text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "upnp/kept_pinholes.h"
#include "upnp/pinhole.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<KeptPinhole> pinholes;
    std::string error;
    if (ParseKeptPinholes(text, &pinholes, &error)) {
        std::string written = FormatKeptPinholes(pinholes);
        std::vector<KeptPinhole> again;
        if (!ParseKeptPinholes(written, &again, &error)) std::abort();
        if (FormatKeptPinholes(again) != written) std::abort();
    }
    PinholeLocationFromAnswer(text);
    return 0;
}
