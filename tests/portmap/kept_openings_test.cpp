// The text of the store of openings: every kind of record comes back as it
// was written, a line that cannot be read is kept as it stood with its
// number, and a text that is no such file is not read at all.
#include "portmap/kept_openings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/processes.h"

namespace portmap {
namespace {

const std::string kFirst = "Sluice openings 1\n";
const std::string kNonce = "ab02030405060708090a0bff";

TEST(KeptOpeningsTest, EveryKindOfRecordRoundTrips) {
    const std::vector<std::string> lines = {
        "UPnP-pinhole\tIPv6\tTCP\t8000\t2001:db8::2\t8000\t12\t86400\t1800000000\t-\t-",
        "PCP\tIPv4\tUDP\t27015\t192.168.1.10\t27016\t" + kNonce + "\t7200\t1765600000\t" +
            "192.168.1.1\t4242/987654321",
        "NAT-PMP\tIPv4\tTCP\t1\t10.0.0.2\t65535\t" + kNonce + "\t4294967295\t0\t10.0.0.1\t-",
        "PCP\tIPv6\tTCP\t9000\t2001:db8:77::2\t9000\t" + kNonce + "\t0\t253402300799\t" +
            "fe80::1%eth0\t1/0",
    };
    std::string text = kFirst;
    for (const std::string& line : lines) text += line + "\n";
    KeptOpenings read;
    ASSERT_TRUE(ParseKeptOpenings(text, &read));
    ASSERT_EQ(read.records.size(), lines.size());
    EXPECT_TRUE(read.unreadable.empty());
    EXPECT_EQ(FormatKeptOpenings(read), text);

    const KeptOpening& pinhole = read.records[0];
    EXPECT_EQ(pinhole.way, OpeningWay::kPinhole);
    EXPECT_EQ(pinhole.uniqueId, "12");
    EXPECT_EQ(pinhole.Lapses(), 1800086400);
    EXPECT_TRUE(pinhole.gateway.empty());
    EXPECT_TRUE(pinhole.holder.Empty());
    const KeptOpening& mapping = read.records[1];
    EXPECT_EQ(mapping.protocol, IpProtocol::kUdp);
    EXPECT_EQ(mapping.lanPort, 27016);
    EXPECT_EQ(mapping.nonce[0], 0xAB);
    EXPECT_EQ(mapping.nonce[11], 0xFF);
    EXPECT_EQ(mapping.holder.pid, 4242);
    EXPECT_EQ(mapping.holder.started, 987654321u);
    EXPECT_EQ(read.records[2].way, OpeningWay::kNatPmp);
    EXPECT_EQ(read.records[2].lease, 4294967295u);
    EXPECT_EQ(read.records[3].family, AddressFamily::kIpv6);
    EXPECT_EQ(read.records[3].gateway, "fe80::1%eth0");
}

// Each bad line is kept as it stands, after the records, with the number it
// had in the text; the good lines around it are read.
TEST(KeptOpeningsTest, UnreadableLinesAreKeptAndNamed) {
    const std::string good =
        "PCP\tIPv4\tTCP\t80\t192.168.1.10\t80\t" + kNonce + "\t60\t1\t192.168.1.1\t-";
    const std::string pcpTail = "\t" + kNonce + "\t60\t1\t192.168.1.1\t-";
    const std::vector<std::string> bad = {
        "PCP\tIPv4\tTCP\t0\t192.168.1.10\t80" + pcpTail,      // port 0
        "PCP\tIPv4\tTCP\t65536\t192.168.1.10\t80" + pcpTail,  // port too high
        "PCP\tIPv4\tTCP\t+80\t192.168.1.10\t80" + pcpTail,    // a sign
        "PCP\tIPv4\ttcp\t80\t192.168.1.10\t80" + pcpTail,     // protocol spelling
        "PCP\tIPv4\tSCTP\t80\t192.168.1.10\t80" + pcpTail,    // no such protocol
        "UPnP\tIPv4\tTCP\t80\t192.168.1.10\t80" + pcpTail,    // no such way
        "PCP\tIPv4\tTCP\t80\t2001:db8::2\t80" + pcpTail,      // address of the other family
        "PCP\tIPv4\tTCP\t80\t192.168.1\t80" + pcpTail,        // no address
        "NAT-PMP\tIPv6\tTCP\t80\t2001:db8::2\t80" + pcpTail,  // NAT-PMP has no IPv6
        "UPnP-pinhole\tIPv4\tTCP\t80\t192.168.1.10\t80\t1\t60\t1\t-\t-",     // an IPv4 pinhole
        "UPnP-pinhole\tIPv6\tTCP\t80\t2001:db8::2\t80\t65536\t60\t1\t-\t-",  // UniqueID too big
        "UPnP-pinhole\tIPv6\tTCP\t80\t2001:db8::2\t80\t" + kNonce + "\t60\t1\t-\t-",
        "PCP\tIPv4\tTCP\t80\t192.168.1.10\t80\tAB02030405060708090a0bff\t60\t1\t-\t-",
        "PCP\tIPv4\tTCP\t80\t192.168.1.10\t80\t" + kNonce + "\t4294967296\t1\t-\t-",
        "PCP\tIPv4\tTCP\t80\t192.168.1.10\t80\t" + kNonce + "\t60\t253402300800\t-\t-",
        "PCP\tIPv4\tTCP\t80\t192.168.1.10\t80\t" + kNonce + "\t60\t1\t10.0.0.1%eth0\t-",
        "PCP\tIPv6\tTCP\t80\t2001:db8::2\t80\t" + kNonce + "\t60\t1\tfe80::1%\t-",
        "PCP\tIPv6\tTCP\t80\t2001:db8::2\t80\t" + kNonce + "\t60\t1\tfe80::1%a b\t-",
        "PCP\tIPv4\tTCP\t80\t192.168.1.10\t80\t" + kNonce + "\t60\t1\t-\t0/5",  // pid 0
        "PCP\tIPv4\tTCP\t80\t192.168.1.10\t80\t" + kNonce + "\t60\t1\t-\t12",   // no start time
        "PCP\tIPv4\tTCP\t80\t192.168.1.10\t80\t" + kNonce + "\t60\t1\t-\t-\textra",
        "PCP\tIPv4\tTCP\t80\t192.168.1.10\t80\t" + kNonce + "\t60\t1\t-",
        good + "\r",  // a carriage return
    };
    for (const std::string& line : bad) {
        KeptOpenings read;
        ASSERT_TRUE(ParseKeptOpenings(kFirst + line + "\n" + good + "\n", &read)) << line;
        ASSERT_EQ(read.records.size(), 1u) << line;
        ASSERT_EQ(read.unreadable.size(), 1u) << line;
        EXPECT_EQ(read.unreadable[0].number, 2u) << line;
        EXPECT_EQ(FormatKeptOpenings(read), kFirst + good + "\n" + line + "\n")
            << "written back as it stood";
    }
}

TEST(KeptOpeningsTest, ATextThatIsNoSuchFileIsNotRead) {
    const std::string good =
        "PCP\tIPv4\tTCP\t80\t192.168.1.10\t80\t" + kNonce + "\t60\t1\t192.168.1.1\t-\n";
    KeptOpenings read;
    EXPECT_TRUE(ParseKeptOpenings("", &read)) << "an empty file holds nothing";
    EXPECT_TRUE(ParseKeptOpenings(kFirst + "\n\n" + good, &read)) << "empty lines are skipped";
    EXPECT_EQ(read.records.size(), 1u);
    EXPECT_TRUE(read.unreadable.empty());

    std::string many = kFirst;
    for (size_t i = 0; i + 1 < kMaxKeptLines; ++i) many += good;
    EXPECT_TRUE(ParseKeptOpenings(many, &read));
    const std::string refused[] = {
        good,                                      // no first line
        "Sluice PCP/NAT-PMP mappings 1\n" + good,  // another file's
        "Sluice openings 1",                       // a first line without its end
        many + good,                               // a line too many
        kFirst + std::string(kMaxKeptBytes, 'x'),
    };
    for (const std::string& text : refused) {
        EXPECT_FALSE(ParseKeptOpenings(text, &read)) << text.substr(0, 40);
        EXPECT_TRUE(read.records.empty() && read.unreadable.empty());
    }
}

TEST(ProcessStartTimeTest, IsReadAfterTheNameWhateverTheNameHolds) {
    const std::string fields = " S 1 1 1 0 -1 4194560 100 0 0 0 1 2 0 0 20 0 1 0 52766 3133440";
    struct Case {
        std::string text;
        bool read;
        uint64_t started;
    };
    const Case cases[] = {
        {"42 (sluice)" + fields, true, 52766},
        {"42 (a) b (c))" + fields, true, 52766},  // a name with spaces and parentheses
        {"42 (sluice) S 1 1 1", false, 0},        // cut short
        {"42 sluice" + fields, false, 0},         // no name
        {"", false, 0},
    };
    for (const Case& c : cases) {
        uint64_t started = 0;
        EXPECT_EQ(platform::ParseProcessStartTime(c.text, &started), c.read) << c.text;
        if (c.read) {
            EXPECT_EQ(started, c.started) << c.text;
        }
    }
    EXPECT_NE(platform::ProcessStartTime(platform::CurrentProcessId()), 0u);
    EXPECT_EQ(platform::ProcessStartTime(0), 0u);
}

}  // namespace
}  // namespace portmap
