// The shared port-list grammar: any text, read in both styles and expanded
// for an open and a close. Whatever is accepted names ports from 1 to 65535
// in ranges that run upwards, and the expansions keep their limit of ten.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "foundation/port_list.h"

namespace {

void CheckAccepted(const PortListCheck& check) {
    if (check.fault != PortListFault::kNone) {
        if (!check.ranges.empty() || check.count != 0) std::abort();
        return;
    }
    long count = 0;
    for (const PortListItem& range : check.ranges) {
        if (range.low < 1 || range.high > 65535 || range.high < range.low) std::abort();
        count += range.high - range.low + 1;
    }
    if (check.ranges.empty() || count != check.count) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t split = text.find('\n');
    std::string wan = text.substr(0, split);
    std::string lan = split == std::string::npos ? wan : text.substr(split + 1);
    PortListCheck lenient = CheckPortList(wan, PortListStyle::kLenient);
    PortListCheck strict = CheckPortList(wan, PortListStyle::kStrict);
    CheckAccepted(lenient);
    CheckAccepted(strict);
    // What the strict style accepts, the lenient one reads the same.
    if (strict.fault == PortListFault::kNone && lenient.count != strict.count) std::abort();
    if (IsSinglePort(wan) && lenient.count != 1) std::abort();
    // A port read alone is the one port its list names, in either style.
    for (PortListStyle style : {PortListStyle::kLenient, PortListStyle::kStrict}) {
        std::optional<int> port = ReadPort(wan, style);
        PortListCheck alone = CheckPortList(wan, style);
        if (port && (alone.count != 1 || alone.ranges.front().low != *port)) std::abort();
    }
    if (PortsToOpen(wan, lan).size() > kPortsPerCommand) std::abort();
    if (PortsToClose(wan).size() > wan.size() + kPortsPerCommand) std::abort();
    for (const PortToOpen& port : PortsToOpen(wan, lan)) {
        if (port.wanPort < 0 || port.wanPort > 65535 || port.lanPort < 0 || port.lanPort > 65535)
            std::abort();
    }
    return 0;
}
