// sluicectl's argument values: the input is a list of words separated by
// NUL bytes, read as PORTS words and as each option's value. Whatever is
// accepted keeps the limits the parsers promise.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/ctl/port_words.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> words;
    size_t start = 0;
    for (size_t end; (end = input.find('\0', start)) != std::string::npos; start = end + 1) {
        words.push_back(input.substr(start, end - start));
    }
    words.push_back(input.substr(start));

    std::string error;
    auto mappings = ParsePortWords(words, &error);
    if (mappings) {
        if (mappings->empty() || mappings->size() > static_cast<size_t>(kPortsPerCommand))
            std::abort();
        for (const PortProtocol& mapping : *mappings) {
            if (mapping.port < 1 || mapping.port > 65535) std::abort();
            if (mapping.protocol != "TCP" && mapping.protocol != "UDP") std::abort();
        }
    } else if (error.empty()) {
        std::abort();
    }
    for (const std::string& word : words) {
        auto lease = ParseLease(word);
        if (lease && *lease != 0 && (*lease < 120 || *lease > 604800)) std::abort();
        auto count = ParseNumber(word, 1, 1000);
        if (count && (*count < 1 || *count > 1000)) std::abort();
        auto target = ParseLanTarget(word);
        if (target && target->mode < 0 && target->address != word) std::abort();
    }
    return 0;
}
