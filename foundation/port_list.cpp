#include "foundation/port_list.h"

#include <cstdlib>

#include "foundation/strlist.h"

namespace {

struct PortRange {
    long low;
    long high;
};

PortRange ReadRange(const char* item) {
    StrList ends(item, "-");
    PortRange range{std::atol(ends.GetAt(0)), std::atol(ends.GetAt(1))};
    if (range.high < range.low) range.high = range.low;
    return range;
}

}  // namespace

std::vector<PortToOpen> PortsToOpen(const std::string& wanPorts, const std::string& lanPorts) {
    std::vector<PortToOpen> ports;
    StrList wanItems(wanPorts.c_str(), ",");
    StrList lanItems(lanPorts.c_str(), ",");
    for (int i = 0; i < wanItems.Count(); ++i) {
        PortRange wan = ReadRange(wanItems.GetAt(i));
        PortRange lan = ReadRange(lanItems.GetAt(i));
        long lanPort = lan.low;
        for (long port = wan.low;; ++port) {
            ports.push_back({port, lanPort, port == wan.low});
            if (ports.size() >= kPortsPerCommand) return ports;
            if (port >= wan.high) break;
            lanPort = lanPort >= lan.high ? lan.low : lanPort + 1;
        }
    }
    return ports;
}

std::vector<PortToClose> PortsToClose(const std::string& wanPorts) {
    std::vector<PortToClose> ports;
    StrList items(wanPorts.c_str(), ",");
    for (int i = 0; i < items.Count(); ++i) {
        PortRange range = ReadRange(items.GetAt(i));
        for (long port = range.low;; ++port) {
            ports.push_back({port, port == range.low});
            if (ports.size() >= kPortsPerCommand || port >= range.high) break;
        }
    }
    return ports;
}
