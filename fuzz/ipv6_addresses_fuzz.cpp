// The kernel's IPv6 address table as the address choice reads it. Every
// address read is a parsable IPv6 text, and the chosen one, when there is
// one, is a global address of the table that is neither tentative nor a
// duplicate.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ipv6_address.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string table(reinterpret_cast<const char*>(data), size);
    std::vector<platform::Ipv6Candidate> read = platform::Ipv6AddressesIn(table);
    platform::Ipv6Bytes bytes{};
    for (const platform::Ipv6Candidate& candidate : read) {
        if (!platform::ParseIpv6(candidate.address, &bytes)) std::abort();
    }
    if (read.empty()) return 0;
    std::string chosen = platform::ChooseIpv6Address(read, read.front().interfaceName);
    if (chosen.empty()) return 0;
    if (!platform::IsGlobalIpv6(chosen)) std::abort();
    bool fit = false;
    for (const platform::Ipv6Candidate& candidate : read) {
        unsigned unfit = platform::kIpv6Tentative | platform::kIpv6DadFailed;
        fit = fit || (candidate.address == chosen && !(candidate.flags & unfit));
    }
    if (!fit) std::abort();
    return 0;
}
