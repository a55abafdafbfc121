/*
 * Checks a comma-separated list of ports and ranges and counts the ports it names. It stops at the
 * first item that is empty or is not a port.
 */
#include "upnp/port_list.h"

namespace {

constexpr long kHighestPort = 65535;

std::string Trimmed(const std::string& text) {
    // Only spaces are trimmed; a tab stays and makes the item fail as a non-digit.
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A port number, or 0 when text is not one (digits only, 1..65535).
long PortNumber(const std::string& text) {
    std::string digits = Trimmed(text);
    // Anything longer than five digits is refused before summing, so the value stays at most
    // 99999. 0 is refused because it doubles as the failure value.
    if (digits.empty() || digits.size() > 5) return 0;
    long port = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return 0;
        port = port * 10 + (c - '0');
    }
    return port <= kHighestPort ? port : 0;
}

// The ports of one item, or 0 when it is not a port or a range.
long ItemPorts(const std::string& item) {
    size_t dash = item.find('-');
    long low = PortNumber(item.substr(0, dash));
    if (low == 0) return 0;
    if (dash == std::string::npos) return 1;
    std::string highText = item.substr(dash + 1);
    // Nothing after the dash counts as the low port alone, and so does a reversed range: "80-" and
    // "90-80" give 1, while "80-89" gives 10.
    if (Trimmed(highText).empty()) return 1;
    long high = PortNumber(highText);
    if (high == 0) return 0;
    return high < low ? 1 : high - low + 1;
}

}  // namespace

PortListCheck CheckPortList(const std::string& ports) {
    PortListCheck check;
    size_t start = 0;
    while (true) {
        size_t comma = ports.find(',', start);
        std::string item = ports.substr(start, comma == std::string::npos ? comma : comma - start);
        // An empty item stops the check with no bad item named. This covers "80,,90", a trailing
        // comma and an empty list.
        if (Trimmed(item).empty()) {
            check.fault = PortListFault::kEmptyItem;
            return check;
        }
        long count = ItemPorts(item);
        if (count == 0) {
            check.fault = PortListFault::kBadPort;
            check.badItem = item;
            return check;
        }
        check.count += count;
        if (comma == std::string::npos) return check;
        start = comma + 1;
    }
}

bool IsSinglePort(const std::string& text) {
    return PortNumber(text) != 0;
}
