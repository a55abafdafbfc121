/*
 * Reads comma-separated port lists into ranges and expands them into the ports that one command
 * opens or closes. Items splits on every comma, and ReadItem reads each item through PortNumber
 * under the lenient or strict style. CheckPortList stops at the first empty or bad item.
 * PortsToOpen and PortsToClose always read leniently and turn an unusable item into port 0 instead
 * of failing. Both cap their output near kPortsPerCommand.
 */
#include "foundation/port_list.h"

namespace {

constexpr long kHighestPort = 65535;
// Five digits bound the value before std::stol, so a longer text such as "1000000" is rejected by
// its length alone; five-digit values above 65535 fail the later range check.
constexpr size_t kMostSignificantDigits = 5;

// Splits on every comma with no trimming, so "" gives one empty item and "80," gives "80" and "".
// The result always has at least one item.
std::vector<std::string> Items(const std::string& list) {
    std::vector<std::string> items;
    size_t start = 0;
    for (size_t comma; (comma = list.find(',', start)) != std::string::npos; start = comma + 1) {
        items.push_back(list.substr(start, comma - start));
    }
    items.push_back(list.substr(start));
    return items;
}

// Strips spaces only, not tabs; an all-space text becomes empty.
std::string Trimmed(const std::string& text) {
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A port number, or 0 when text is not one: decimal digits (leading zeros
// allowed) for 1..65535, with spaces around it only when the style allows.
long PortNumber(const std::string& text, PortListStyle style) {
    std::string digits = style == PortListStyle::kLenient ? Trimmed(text) : text;
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
    // Leading zeros are skipped before the digits are counted. "000080" reads as 80, while an
    // all-zero text has no significant digit and gives 0, which is not a port.
    size_t significant = digits.find_first_not_of('0');
    if (significant == std::string::npos) return 0;
    if (digits.size() - significant > kMostSignificantDigits) return 0;
    long port = std::stol(digits.substr(significant));
    return port <= kHighestPort ? port : 0;
}

enum class ItemRead { kPorts, kEmpty, kBad };

// Reads one item into range.
ItemRead ReadItem(const std::string& item, PortListStyle style, PortListItem* range) {
    bool lenient = style == PortListStyle::kLenient;
    // An item that is blank after lenient trimming is empty, not bad, so CheckPortList reports
    // kEmptyItem for it and sets no badItem.
    if ((lenient ? Trimmed(item) : item).empty()) return ItemRead::kEmpty;
    // Only the first dash splits the item. In "1-2-3" the high text "2-3" holds a non-digit, so
    // the item is bad. With no dash, substr(0, npos) takes the whole item as the low port.
    size_t dash = item.find('-');
    range->low = PortNumber(item.substr(0, dash), style);
    if (range->low == 0) return ItemRead::kBad;
    range->high = range->low;
    if (dash == std::string::npos) return ItemRead::kPorts;
    std::string highText = item.substr(dash + 1);
    // Lenient "8000-" has a blank high end and stands for 8000 alone. Strict reading gets 0 for
    // the empty high text and rejects the item.
    if (lenient && Trimmed(highText).empty()) return ItemRead::kPorts;
    long high = PortNumber(highText, style);
    if (high == 0 || (!lenient && high < range->low)) return ItemRead::kBad;
    // Lenient reading clamps a reversed range to its low port, so "8005-8000" gives 8005..8005.
    range->high = high < range->low ? range->low : high;
    return ItemRead::kPorts;
}

// The item's ports for the expansions: port 0 once for an item that names none.
PortListItem ExpansionRange(const std::vector<std::string>& items, size_t index) {
    PortListItem range;
    // A missing item, or one that is not fully read as ports, yields the default range 0..0. The
    // expansion loops then emit port 0 exactly once for it.
    if (index >= items.size() ||
        ReadItem(items[index], PortListStyle::kLenient, &range) != ItemRead::kPorts) {
        return PortListItem();
    }
    return range;
}

// An empty list names no items; any other has at least one, perhaps empty.
std::vector<std::string> ExpansionItems(const std::string& list) {
    // Items would turn "" into one empty item; here an empty list gives no items at all, while
    // "80,," still expands its empty items to port 0.
    return list.empty() ? std::vector<std::string>() : Items(list);
}

}  // namespace

PortListCheck CheckPortList(const std::string& ports, PortListStyle style) {
    PortListCheck check;
    for (const std::string& item : Items(ports)) {
        PortListItem range;
        ItemRead read = ReadItem(item, style, &range);
        // On the first empty or bad item, the ranges and count gathered so far are dropped. A
        // faulty check therefore carries only the fault, plus the item as written when it is kBad.
        if (read != ItemRead::kPorts) {
            check.fault =
                read == ItemRead::kEmpty ? PortListFault::kEmptyItem : PortListFault::kBadPort;
            if (read == ItemRead::kBad) check.badItem = item;
            check.ranges.clear();
            check.count = 0;
            return check;
        }
        check.ranges.push_back(range);
        // Counts ports inclusively: "8000-8005,9000" gives 6 + 1 = 7.
        check.count += range.high - range.low + 1;
    }
    return check;
}

bool IsSinglePort(const std::string& text) {
    // Reads in ReadPort's default lenient style, so " 80 " counts as a single port.
    return ReadPort(text).has_value();
}

std::optional<int> ReadPort(const std::string& text, PortListStyle style) {
    long port = PortNumber(text, style);
    if (port == 0) return std::nullopt;
    // PortNumber caps the value at 65535, so narrowing it to int keeps the value.
    return static_cast<int>(port);
}

std::vector<PortToOpen> PortsToOpen(const std::string& wanPorts, const std::string& lanPorts) {
    std::vector<PortToOpen> ports;
    std::vector<std::string> wanItems = ExpansionItems(wanPorts);
    std::vector<std::string> lanItems = ExpansionItems(lanPorts);
    for (size_t i = 0; i < wanItems.size(); ++i) {
        PortListItem wan = ExpansionRange(wanItems, i);
        PortListItem lan = ExpansionRange(lanItems, i);
        long lanPort = lan.low;
        // Each WAN port is paired with the next port of the LAN item at the same index, wrapping
        // to its low end. WAN "8000-8002" with LAN "80-81" gives 8000→80, 8001→81 and 8002→80. A
        // 0..0 LAN range gives LAN port 0 to every pair.
        for (long port = wan.low;; ++port) {
            ports.push_back({port, lanPort, port == wan.low});
            // The cap ends the whole expansion, so no later item is reached once ten ports are
            // listed.
            if (ports.size() >= kPortsPerCommand) return ports;
            if (port >= wan.high) break;
            lanPort = lanPort >= lan.high ? lan.low : lanPort + 1;
        }
    }
    return ports;
}

std::vector<PortToClose> PortsToClose(const std::string& wanPorts) {
    std::vector<PortToClose> ports;
    std::vector<std::string> items = ExpansionItems(wanPorts);
    for (size_t i = 0; i < items.size(); ++i) {
        PortListItem range = ExpansionRange(items, i);
        for (long port = range.low;; ++port) {
            ports.push_back({port, port == range.low});
            // Unlike PortsToOpen, reaching the cap ends only the current item. "1-20,30,40" gives
            // 1..10, then 30 and 40 as one port each, twelve entries in all.
            if (ports.size() >= kPortsPerCommand || port >= range.high) break;
        }
    }
    return ports;
}
