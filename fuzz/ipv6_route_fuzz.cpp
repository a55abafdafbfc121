// The kernel's IPv6 route table as the PCP client reads it for the default
// gateway. The answer is empty or a parsable IPv6 address, with a zone only
// when it is link-local.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/ipv6_address.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string table(reinterpret_cast<const char*>(data), size);
    std::string gateway = platform::DefaultIpv6GatewayIn(table);
    if (gateway.empty()) return 0;
    std::string address = gateway.substr(0, gateway.find('%'));
    platform::Ipv6Bytes bytes{};
    if (!platform::ParseIpv6(address, &bytes)) std::abort();
    bool linkLocal = bytes[0] == 0xfe && (bytes[1] & 0xc0) == 0x80;
    if ((gateway.find('%') != std::string::npos) != linkLocal) std::abort();
    return 0;
}
