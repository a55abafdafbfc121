// The shared port-list grammar: what each style accepts, the ports it names,
// the item it blames, and how the open and close expansions read a list.
#include "foundation/port_list.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Short aliases so the case tables and loops below can name the two styles compactly.
constexpr PortListStyle kLenient = PortListStyle::kLenient;
constexpr PortListStyle kStrict = PortListStyle::kStrict;

// The ranges as "low-high" joined by spaces.
std::string Ranges(const PortListCheck& check) {
    // Writes each range as "low-high" with one blank between ranges, so {8000,8005} and
    // {9000,9000} give "8000-8005 9000-9000"; a single port shows with low equal to high, and a
    // check with no ranges gives "".
    std::string text;
    for (const PortListItem& range : check.ranges) {
        if (!text.empty()) text += ' ';
        text += std::to_string(range.low) + "-" + std::to_string(range.high);
    }
    return text;
}

// Every good case must pass leniently; the strict column either gives the ranges strict reading
// yields or marks a list that strict reading refuses.
struct GoodCase {
    const char* list;
    const char* lenient;  // the ranges read leniently
    const char* strict;   // the ranges read strictly; nullptr: refused as a bad port
};

TEST(PortListTest, GoodListsGiveTheirRangesAndCount) {
    // Leading zeros are accepted in both styles, so "000000080" reads as 80. Leniently, a reversed
    // range such as "8005-8000" and an open-ended one such as "7000-" keep only their first
    // number.
    const GoodCase cases[] = {
        {"8000", "8000-8000", "8000-8000"},
        {"1", "1-1", "1-1"},
        {"65535", "65535-65535", "65535-65535"},
        {"8000-8005,9000", "8000-8005 9000-9000", "8000-8005 9000-9000"},
        {"8000-8000", "8000-8000", "8000-8000"},
        {"08000", "8000-8000", "8000-8000"},
        {"000000080", "80-80", "80-80"},
        {"1-65535", "1-65535", "1-65535"},
        // Lenient only: spaces around numbers, reversed and open-ended ranges.
        {" 8000 ", "8000-8000", nullptr},
        {"9001-9008, 8005-8000,7000-", "9001-9008 8005-8005 7000-7000", nullptr},
        {"8000 - 8002", "8000-8002", nullptr},
        {"8000- ", "8000-8000", nullptr},
    };
    // Each list is read both ways: the lenient reading must match its ranges, and its count must
    // equal the sum of high - low + 1 over them (for "8000-8005,9000" that is 6 + 1 = 7); a strict
    // refusal must leave no ranges behind.
    for (const GoodCase& c : cases) {
        SCOPED_TRACE(c.list);
        PortListCheck lenient = CheckPortList(c.list, kLenient);
        EXPECT_EQ(PortListFault::kNone, lenient.fault);
        EXPECT_EQ(c.lenient, Ranges(lenient));
        long count = 0;
        for (const PortListItem& range : lenient.ranges) count += range.high - range.low + 1;
        EXPECT_EQ(count, lenient.count);
        PortListCheck strict = CheckPortList(c.list, kStrict);
        if (c.strict) {
            EXPECT_EQ(PortListFault::kNone, strict.fault);
            EXPECT_EQ(c.strict, Ranges(strict));
        } else {
            EXPECT_EQ(PortListFault::kBadPort, strict.fault);
            EXPECT_TRUE(strict.ranges.empty());
        }
    }
}

// One list refused the same way in both styles; badItem is the blamed item's text, empty for an
// empty item.
struct BadCase {
    const char* list;
    PortListFault fault;
    const char* badItem;  // as written
};

// Refused in both styles, with the first item at fault named.
TEST(PortListTest, BadListsNameTheFirstItemAtFault) {
    // The empty list counts as one empty item, and a leading or trailing comma adds one. Numbers
    // too large for 32 bits are refused, not wrapped. "abc,,8000" blames "abc" ahead of the empty
    // item, so blame goes to the first bad item in position, whatever its fault. A tab is not
    // trimmed even leniently.
    const BadCase cases[] = {
        {"", PortListFault::kEmptyItem, ""},
        {"8000,,8001", PortListFault::kEmptyItem, ""},
        {"8000,", PortListFault::kEmptyItem, ""},
        {",8000", PortListFault::kEmptyItem, ""},
        {"0", PortListFault::kBadPort, "0"},
        {"00000", PortListFault::kBadPort, "00000"},
        {"65536", PortListFault::kBadPort, "65536"},
        {"4294967297", PortListFault::kBadPort, "4294967297"},
        {"99999999999999999999", PortListFault::kBadPort, "99999999999999999999"},
        {"abc", PortListFault::kBadPort, "abc"},
        {"80x", PortListFault::kBadPort, "80x"},
        {"+80", PortListFault::kBadPort, "+80"},
        {"0x50", PortListFault::kBadPort, "0x50"},
        {"8 0", PortListFault::kBadPort, "8 0"},
        {"-8000", PortListFault::kBadPort, "-8000"},
        {"8000-0", PortListFault::kBadPort, "8000-0"},
        {"8000-65536", PortListFault::kBadPort, "8000-65536"},
        {"8000-8001-8002", PortListFault::kBadPort, "8000-8001-8002"},
        {"8000,abc,0", PortListFault::kBadPort, "abc"},
        {"abc,,8000", PortListFault::kBadPort, "abc"},
        {"8000\t", PortListFault::kBadPort, "8000\t"},
    };
    for (const BadCase& c : cases) {
        // A refused list must give no ranges and a count of 0 in either style.
        for (PortListStyle style : {kLenient, kStrict}) {
            SCOPED_TRACE(std::string("[") + c.list +
                         (style == kLenient ? "] lenient" : "] strict"));
            PortListCheck check = CheckPortList(c.list, style);
            EXPECT_EQ(c.fault, check.fault);
            EXPECT_EQ(c.badItem, check.badItem);
            EXPECT_TRUE(check.ranges.empty());
            EXPECT_EQ(0, check.count);
        }
    }
    // Lenient trimming turns " " between commas into an empty item, so the fault is kEmptyItem,
    // not kBadPort.
    EXPECT_EQ(PortListFault::kEmptyItem, CheckPortList("8000, ,9000", kLenient).fault);
    // The std::string built with length 3 carries the NUL byte into the check, where it makes the
    // port bad.
    EXPECT_EQ(PortListFault::kBadPort, CheckPortList(std::string("80\0", 3)).fault);
}

TEST(PortListTest, SinglePortIsOnePortWithoutRange) {
    // IsSinglePort takes blanks around the number and leading zeros, but refuses blank text, port
    // 0 or 65536, ranges, lists and any sign or stray character.
    for (const char* port : {"1", "65535", " 8000 ", "08000"})
        EXPECT_TRUE(IsSinglePort(port)) << port;
    for (const char* text : {"", " ", "0", "65536", "8000-8001", "8000,9000", "80x", "+80"}) {
        EXPECT_FALSE(IsSinglePort(text)) << text;
    }
}

// What atol took from these texts was a port; the grammar takes only a port.
TEST(PortListTest, ReadPortTakesOnlyAWholePort) {
    // A nullopt column means ReadPort must refuse the text in that style.
    struct Case {
        const char* text;
        std::optional<int> lenient;
        std::optional<int> strict;
    };
    const Case cases[] = {
        {"8000", 8000, 8000},
        {"65535", 65535, 65535},
        {"08000", 8000, 8000},
        {" 8000 ", 8000, std::nullopt},
        {"8000abc", std::nullopt, std::nullopt},
        {"-80", std::nullopt, std::nullopt},
        {"+80", std::nullopt, std::nullopt},
        {"0", std::nullopt, std::nullopt},
        {"65536", std::nullopt, std::nullopt},
        {"4294967376", std::nullopt, std::nullopt},
        {"8000-8001", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        // The one-argument call is held to the lenient column, so ReadPort without a style reads
        // leniently.
        EXPECT_EQ(c.lenient, ReadPort(c.text)) << "[" << c.text << "]";
        EXPECT_EQ(c.strict, ReadPort(c.text, kStrict)) << "[" << c.text << "]";
    }
}

// Renders each port to open as "wan>lan", with "*" before the first port that came from a list
// item, e.g. "*8000>9000 8001>9001".
std::string Opened(const std::string& wan, const std::string& lan) {
    std::string text;
    for (const PortToOpen& port : PortsToOpen(wan, lan)) {
        if (!text.empty()) text += ' ';
        text += (port.firstOfItem ? "*" : "") + std::to_string(port.wanPort) + ">" +
                std::to_string(port.lanPort);
    }
    return text;
}

// The same rendering for ports to close, which have only the WAN side.
std::string Closed(const std::string& wan) {
    std::string text;
    for (const PortToClose& port : PortsToClose(wan)) {
        if (!text.empty()) text += ' ';
        text += (port.firstOfItem ? "*" : "") + std::to_string(port.wanPort);
    }
    return text;
}

// An item that names no port, and a LAN item missing, give port 0 once; an
// empty list gives nothing.
TEST(PortListTest, ExpansionsReadListsLeniently) {
    EXPECT_EQ("", Opened("", ""));
    // The LAN range is shorter than the WAN range, so LAN ports start over: WAN 8002 pairs with
    // LAN 9000 again.
    EXPECT_EQ("*8000>9000 8001>9001 8002>9000", Opened(" 8000-8002", "9000-9001 "));
    EXPECT_EQ("*8005>8005 *7000>7000", Opened("8005-8000,7000-", "8005-8000,7000-"));
    // "abc" names no port and gives *0>0 once; the LAN list's empty second and third items make
    // WAN 9000 pair with 0.
    EXPECT_EQ("*8000>8000 *0>0 *9000>0", Opened("8000,abc,9000", "8000,,"));
    // The LAN list has no second item, so WAN 9000 pairs with 0.
    EXPECT_EQ("*8000>8000 *9000>0", Opened("8000,9000", "8000"));
    // Only the first ten ports of a range are produced, even though the range covers 65535 ports.
    EXPECT_EQ("*1>1 2>2 3>3 4>4 5>5 6>6 7>7 8>8 9>9 10>10", Opened("1-65535", "1-65535"));
    EXPECT_EQ("", Closed(""));
    // The empty middle item still yields one entry, port 0, marked as the first of its item.
    EXPECT_EQ("*8000 8001 *0 *9000", Closed("8000-8001,,9000"));
    // After ten ports from "1-15", each later item gives only its first port: 20 but none of 21 to
    // 25.
    EXPECT_EQ("*1 2 3 4 5 6 7 8 9 10 *20 *30", Closed("1-15,20-25,30"));
}

}  // namespace
