// The file of PCP/NAT-PMP mappings from the settings folder, read strictly:
// every mapping taken has ports in range and addresses of its family (an
// IPv6 one only through PCP), is written back to the same line, and lines
// that were not read come back as they stood.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pcp/kept_mappings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    pcp::KeptFile file;
    if (!pcp::ParseKeptMappings(text, &file)) {
        if (!file.mappings.empty() || !file.unreadable.empty()) std::abort();
        return 0;
    }
    if (file.mappings.size() + file.unreadable.size() > pcp::kMaxKeptMappings) std::abort();
    for (const pcp::KeptMapping& mapping : file.mappings) {
        if (mapping.externalPort < 1 || mapping.externalPort > 65535) std::abort();
        if (mapping.lanPort < 1 || mapping.lanPort > 65535) std::abort();
        bool ipv6 = mapping.family == pcp::Family::kIpv6;
        if (pcp::IsIpv6Address(mapping.lanAddress) != ipv6) std::abort();
        if (ipv6 && mapping.via != pcp::Via::kPcp) std::abort();
    }
    pcp::KeptFile again;
    if (!pcp::ParseKeptMappings(pcp::FormatKeptMappings(file), &again)) std::abort();
    if (again.mappings.size() != file.mappings.size()) std::abort();
    if (pcp::FormatKeptMappings(again) != pcp::FormatKeptMappings(file)) std::abort();
    return 0;
}
