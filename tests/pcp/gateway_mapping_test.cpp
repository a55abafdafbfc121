/*
 * Tests the layer that opens and closes gateway port mappings by port range and keeps each granted
 * mapping in a store on disk. The fixture roots a fresh environment in a scratch folder and aims
 * the gateway at a FakePcpGateway. Each test calls AddGatewayMappings, DeleteGatewayMappings or
 * DeleteAllGatewayMappings and then checks the fake's mappings against what LoadKeptOpenings reads
 * back. A mapping is kept only when it is granted, and it is dropped from the store only when its
 * delete succeeds. A delete carries the nonce the mapping was made with. The KeptMappings tests
 * pin the text format: a round trip, the rejection of single lines while the bad lines are kept as
 * written, and the IPv6 family column.
 */
#include "portmap/gateway_mapping.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/environment.h"
#include "pcp/kept_mappings.h"
#include "portmap/opening_store.h"
#include "tests/foundation/scratch_folder.h"
#include "tests/support/fake_pcp_gateway.h"

namespace pcp {
namespace {

class GatewayMappingTest : public ::testing::Test {
  protected:
    // The environment is cleared first so nothing from another test leaks in; BuildEnvironment
    // then roots it in the scratch folder, so the kept store is written there.
    void SetUp() override {
        glb_Environment.Clear();
        BuildEnvironment(scratch_.PathOf("sluice").c_str(), glb_Environment);
        SetGatewayForTests("127.0.0.1", gateway_.port());
    }
    void TearDown() override {
        // Points the gateway back at no address and the server port, so later tests do not reach
        // this fixture's fake, which is destroyed with it.
        SetGatewayForTests("", kServerPort);
        glb_Environment.Clear();
    }
    // Loads the store from disk on each call, so it shows what the last operation wrote; a failed
    // load fails the test but still returns whatever records were read.
    std::vector<portmap::KeptOpening> Kept() const {
        portmap::KeptOpenings kept;
        std::string error;
        EXPECT_TRUE(portmap::LoadKeptOpenings(portmap::KeptOpeningsPath(), &kept, &error)) << error;
        return kept.records;
    }

    ScratchFolder scratch_;
    FakePcpGateway gateway_;
};

TEST_F(GatewayMappingTest, OpenKeepsTheMappingsAndALaterCloseFindsThem) {
    PcpGatewayScript script;
    script.speaksPcp = true;
    gateway_.SetScript(script);
    std::string message;
    // The range 8000-8001 gives two external ports that both lead to LAN port 9000; each becomes
    // its own mapping with its own nonce, as the last check below shows.
    ASSERT_EQ(AddGatewayMappings("8000-8001", "TCP", "9000", "127.0.0.1", &message), kMappingDone)
        << message;
    EXPECT_NE(message.find("PCP MAP"), std::string::npos) << message;
    EXPECT_EQ(gateway_.Mappings(), (std::map<std::string, int>{{"T9000", 8001}}))
        << "both WAN ports point at LAN port 9000; the fake keys by LAN port";
    std::vector<portmap::KeptOpening> kept = Kept();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].way, portmap::OpeningWay::kPcp);
    EXPECT_EQ(kept[0].externalPort, 8000);
    EXPECT_EQ(kept[1].externalPort, 8001);
    EXPECT_EQ(kept[1].lanPort, 9000);
    // Each kept record's lease is the lifetime that was requested, kOpenLifetime.
    EXPECT_EQ(kept[1].lease, kOpenLifetime);
    EXPECT_NE(kept[0].nonce, kept[1].nonce);

    size_t before = gateway_.Requests().size();
    ASSERT_EQ(DeleteGatewayMappings("8001", "TCP", &message), kMappingDone) << message;
    // The first request after the count taken above belongs to the delete. It is a 60-byte PCP
    // MAP, and its bytes 24 to 35 hold the nonce.
    std::string deleteRequest = gateway_.Requests().at(before);
    ASSERT_EQ(deleteRequest.size(), 60u);
    EXPECT_EQ(deleteRequest.substr(24, 12), std::string(kept[1].nonce.begin(), kept[1].nonce.end()))
        << "the delete carries the nonce the mapping was made with";
    // Only the record for 8000 remains after its sibling is deleted.
    ASSERT_EQ(Kept().size(), 1u);
    EXPECT_EQ(Kept()[0].externalPort, 8000);

    // A second delete of 8001 finds no kept mapping, returns kMappingNoGateway, and names the port
    // and protocol as 8001(TCP).
    EXPECT_EQ(DeleteGatewayMappings("8001", "TCP", &message), kMappingNoGateway);
    EXPECT_NE(message.find("8001(TCP)"), std::string::npos) << message;
    ASSERT_EQ(DeleteAllGatewayMappings(&message), kMappingDone) << message;
    EXPECT_TRUE(Kept().empty());
}

TEST_F(GatewayMappingTest, AnotherExternalPortFailsTheOpenAndIsDeleted) {
    PcpGatewayScript script;
    // The fake grants the port one above the one asked for, so 8000 comes back as 8001. The open
    // counts as refused, and the message names 8001 and NAT-PMP, the protocol the default script
    // speaks. The stray mapping is deleted at the gateway and nothing is kept.
    script.portOffset = 1;
    gateway_.SetScript(script);
    std::string message;
    EXPECT_EQ(AddGatewayMappings("8000", "UDP", "8000", "127.0.0.1", &message), kMappingRefused);
    EXPECT_NE(message.find("8001"), std::string::npos) << message;
    EXPECT_NE(message.find("NAT-PMP"), std::string::npos) << message;
    EXPECT_TRUE(gateway_.Mappings().empty());
    EXPECT_TRUE(Kept().empty());
}

TEST_F(GatewayMappingTest, ARefusalIsExplainedAndNothingIsKept) {
    PcpGatewayScript script;
    script.speaksPcp = true;
    script.result = kPcpNoResources;
    gateway_.SetScript(script);
    std::string message;
    // The refusal's PCP result name reaches the message, and a refused open writes nothing to the
    // store.
    EXPECT_EQ(AddGatewayMappings("8000", "TCP", "8000", "127.0.0.1", &message), kMappingRefused);
    EXPECT_NE(message.find("NO_RESOURCES"), std::string::npos) << message;
    EXPECT_TRUE(Kept().empty());
}

TEST_F(GatewayMappingTest, AFailedDeleteStaysKept) {
    std::string message;
    // Made through NAT-PMP under the default script. The script then refuses with NOT_AUTHORIZED,
    // so close-all fails and the record stays. HasKeptMapping matches the protocol regardless of
    // case, but TCP and UDP stay distinct.
    ASSERT_EQ(AddGatewayMappings("8000", "TCP", "8000", "127.0.0.1", &message), kMappingDone);
    PcpGatewayScript script;
    script.result = kNatPmpNotAuthorized;
    gateway_.SetScript(script);
    EXPECT_EQ(DeleteAllGatewayMappings(&message), kMappingRefused);
    EXPECT_EQ(Kept().size(), 1u);
    EXPECT_TRUE(HasKeptMapping(8000, "tcp"));
    EXPECT_FALSE(HasKeptMapping(8000, "UDP"));
}

// A close-all goes on after a failure, and its message still names the
// failed port when a later deletion succeeds: here the PCP mapping fails
// (the gateway now speaks NAT-PMP only), the NAT-PMP one is deleted.
TEST_F(GatewayMappingTest, CloseAllNamesAFailureFollowedByASuccess) {
    PcpGatewayScript script;
    script.speaksPcp = true;
    gateway_.SetScript(script);
    std::string message;
    ASSERT_EQ(AddGatewayMappings("8000", "TCP", "8000", "127.0.0.1", &message), kMappingDone);
    // The fake now speaks NAT-PMP only, so the 8000 mapping made through PCP can no longer be
    // deleted, while 9000 is made, and later deleted, through NAT-PMP.
    script.speaksPcp = false;
    gateway_.SetScript(script);
    ASSERT_EQ(AddGatewayMappings("9000", "TCP", "9000", "127.0.0.1", &message), kMappingDone);
    // One success does not make close-all succeed. The message names the failed (8000) and not the
    // deleted 9000, and only the failed record stays kept.
    EXPECT_NE(DeleteAllGatewayMappings(&message), kMappingDone);
    EXPECT_NE(message.find("(8000)"), std::string::npos) << message;
    EXPECT_EQ(message.find("9000"), std::string::npos) << message;
    ASSERT_EQ(Kept().size(), 1u);
    EXPECT_TRUE(HasKeptMapping(8000, "TCP"));
}

// This computer's IPv6 address goes to the IPv6 gateway through PCP and is
// kept with its family; each family is counted, closed and closed-all on its
// own. A gateway that speaks NAT-PMP only, or none at all, offers no IPv6.
TEST_F(GatewayMappingTest, Ipv6MappingsGoToTheIpv6GatewayAndAreClosedOnTheirOwn) {
    // A second fake serves IPv6, and both speak PCP; the four-argument SetGatewayForTests sets the
    // IPv4 and the IPv6 gateway together.
    FakePcpGateway gateway6(true);
    PcpGatewayScript script;
    script.speaksPcp = true;
    gateway_.SetScript(script);
    gateway6.SetScript(script);
    SetGatewayForTests("127.0.0.1", gateway_.port(), "::1", gateway6.port());
    std::string message;
    ASSERT_EQ(AddGatewayMappings("8000", "TCP", "8000", "127.0.0.1", &message), kMappingDone);
    // The local address ::1 sends this open to the IPv6 gateway.
    ASSERT_EQ(AddGatewayMappings("8000", "TCP", "8000", "::1", &message), kMappingDone) << message;
    EXPECT_NE(message.find("PCP MAP"), std::string::npos) << message;
    ASSERT_EQ(Kept().size(), 2u);
    // Records are kept in the order they were opened, so index 1 is the IPv6 one, stored with its
    // gateway address.
    EXPECT_EQ(Kept()[1].family, AddressFamily::kIpv6);
    EXPECT_EQ(Kept()[1].gateway, "::1");
    EXPECT_EQ(KeptMappingCount(Family::kIpv4), 1);
    EXPECT_EQ(KeptMappingCount(Family::kIpv6), 1);
    EXPECT_TRUE(HasKeptMapping(8000, "TCP"));

    // Passing Family::kIpv6 limits the delete to the IPv6 gateway and the IPv6 records.
    ASSERT_EQ(DeleteGatewayMappings("8000", "TCP", &message, Family::kIpv6), kMappingDone)
        << message;
    EXPECT_TRUE(gateway6.Mappings().empty());
    EXPECT_EQ(gateway_.Mappings().count("T8000"), 1u) << "the IPv4 mapping stays";
    ASSERT_EQ(AddGatewayMappings("8001", "UDP", "8001", "::1", &message), kMappingDone);
    // Without a family argument, close-all covers IPv4 only.
    ASSERT_EQ(DeleteAllGatewayMappings(&message), kMappingDone) << message;
    EXPECT_TRUE(gateway_.Mappings().empty());
    EXPECT_EQ(gateway6.Mappings().count("U8001"), 1u) << "IPv4's close-all leaves IPv6";
    ASSERT_EQ(DeleteAllGatewayMappings(&message, Family::kIpv6), kMappingDone) << message;
    EXPECT_TRUE(gateway6.Mappings().empty());
    EXPECT_TRUE(Kept().empty());

    // An IPv6 gateway that speaks NAT-PMP only gives kMappingNotOffered. So does a setup with no
    // IPv6 gateway at all, after the two-argument reset below, and the message then names IPv6.
    script.speaksPcp = false;
    gateway6.SetScript(script);
    EXPECT_EQ(AddGatewayMappings("8002", "TCP", "8002", "::1", &message), kMappingNotOffered);
    SetGatewayForTests("127.0.0.1", gateway_.port());
    EXPECT_EQ(AddGatewayMappings("8002", "TCP", "8002", "::1", &message), kMappingNotOffered);
    EXPECT_NE(message.find("IPv6"), std::string::npos) << message;
    EXPECT_TRUE(Kept().empty());
}

// A mapping an earlier version kept in pcp_mappings.txt is closed with its
// own nonce; the old file's unreadable line stays in the store.
TEST_F(GatewayMappingTest, AMappingOfTheOldFileIsClosedWithItsNonce) {
    PcpGatewayScript script;
    script.speaksPcp = true;
    gateway_.SetScript(script);
    // Writes the older kept-mappings file with one readable mapping and one broken line;
    // HasKeptMapping already sees the mapping it holds.
    scratch_.Write(kKeptMappingsFile,
                   "Sluice PCP/NAT-PMP mappings 1\n"
                   "PCP\tTCP\t8000\t127.0.0.1\t8000\tf644e47013b6e9b3789e9a4d\t86400\t1797150401\t"
                   "127.0.0.1\n"
                   "PCP\tTCP\tbroken\n");
    EXPECT_TRUE(HasKeptMapping(8000, "TCP"));
    std::string message;
    ASSERT_EQ(DeleteAllGatewayMappings(&message), kMappingDone) << message;
    ASSERT_EQ(gateway_.Requests().size(), 1u);
    const char nonce[] = "\xf6\x44\xe4\x70\x13\xb6\xe9\xb3\x78\x9e\x9a\x4d";
    // The single delete request carries, as raw bytes at offset 24, the nonce read from the file's
    // hex field.
    EXPECT_EQ(gateway_.Requests()[0].substr(24, 12), std::string(nonce, 12));
    // After close-all the older file is gone, and its broken line has moved into the openings
    // store beneath that store's own header.
    EXPECT_FALSE(scratch_.Exists(kKeptMappingsFile));
    EXPECT_TRUE(Kept().empty());
    EXPECT_EQ(scratch_.Read(portmap::kKeptOpeningsFile), "Sluice openings 1\nPCP\tTCP\tbroken\n");
}

TEST(KeptMappings, FileRoundTripsAndBadLinesAreKeptAsTheyStand) {
    KeptFile file;
    KeptMapping mapping;
    mapping.via = Via::kNatPmp;
    mapping.protocol = Protocol::kUdp;
    mapping.externalPort = 27015;
    mapping.lanAddress = "192.168.1.10";
    mapping.lanPort = 27016;
    mapping.nonce = {0xAB, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0xFF};
    mapping.lifetime = 7200;
    mapping.madeTime = 1765600000;
    mapping.gateway = "192.168.1.1";
    file.mappings.push_back(mapping);
    // The header line is followed by one tab-separated line per mapping: way, protocol, external
    // port, LAN address, LAN port, nonce in lowercase hex, lifetime, made time and gateway.
    std::string text = FormatKeptMappings(file);
    EXPECT_EQ(text,
              "Sluice PCP/NAT-PMP mappings 1\n"
              "NAT-PMP\tUDP\t27015\t192.168.1.10\t27016\tab02030405060708090a0bff\t7200\t"
              "1765600000\t192.168.1.1\n");
    // The mapping line alone, without the header.
    std::string good = text.substr(text.find('\n') + 1);
    // Each line breaks one field: an external port of 0 or 65536, an unknown protocol or way, a
    // short address, uppercase or short hex, a lifetime below zero or above 32 bits, or one field
    // too many or too few.
    const char* bad[] = {
        "PCP\tTCP\t0\t192.168.1.10\t1\tab02030405060708090a0bff\t1\t1\t192.168.1.1",
        "PCP\tTCP\t65536\t192.168.1.10\t1\tab02030405060708090a0bff\t1\t1\t192.168.1.1",
        "PCP\tSCTP\t80\t192.168.1.10\t1\tab02030405060708090a0bff\t1\t1\t192.168.1.1",
        "UPNP\tTCP\t80\t192.168.1.10\t1\tab02030405060708090a0bff\t1\t1\t192.168.1.1",
        "PCP\tTCP\t80\t192.168.1\t1\tab02030405060708090a0bff\t1\t1\t192.168.1.1",
        "PCP\tTCP\t80\t192.168.1.10\t1\tAB02030405060708090a0bff\t1\t1\t192.168.1.1",
        "PCP\tTCP\t80\t192.168.1.10\t1\tab02030405060708090a0b\t1\t1\t192.168.1.1",
        "PCP\tTCP\t80\t192.168.1.10\t1\tab02030405060708090a0bff\t-1\t1\t192.168.1.1",
        "PCP\tTCP\t80\t192.168.1.10\t1\tab02030405060708090a0bff\t4294967296\t1\t192.168.1.1",
        "PCP\tTCP\t80\t192.168.1.10\t1\tab02030405060708090a0bff\t1\t1\t192.168.1.1\textra",
        "PCP\tTCP\t80\t192.168.1.10\t1\tab02030405060708090a0bff\t1\t1",
    };
    // A bad line does not fail the parse. The good mapping is still read, the bad line goes to
    // unreadable, and formatting writes it back unchanged after the good one.
    for (const char* line : bad) {
        KeptFile read;
        ASSERT_TRUE(ParseKeptMappings(text + line + "\n", &read)) << line;
        EXPECT_EQ(read.mappings.size(), 1u) << line;
        ASSERT_EQ(read.unreadable.size(), 1u) << line;
        EXPECT_EQ(FormatKeptMappings(read), text + line + "\n") << "written back as it stood";
    }
    KeptFile read;
    // Input without the header line fails, and so does empty input.
    EXPECT_FALSE(ParseKeptMappings(good, &read)) << "no first line";
    EXPECT_FALSE(ParseKeptMappings("", &read));
    std::string many = text;
    // The header, the original mapping and kMaxKeptMappings copies make one mapping more than the
    // limit. The parse fails and leaves no mappings.
    for (size_t i = 0; i < kMaxKeptMappings; ++i) many += good;
    EXPECT_FALSE(ParseKeptMappings(many, &read));
    EXPECT_TRUE(read.mappings.empty());
}

// An IPv6 mapping's line ends in its family; a line without one is IPv4, as
// files written before IPv6 mappings hold. Addresses must fit the family.
TEST(KeptMappings, Ipv6LinesCarryTheirFamilyAndOldLinesStayIpv4) {
    const std::string first = "Sluice PCP/NAT-PMP mappings 1\n";
    const std::string tail = "\tf644e47013b6e9b3789e9a4d\t86400\t1797150401\t";
    const std::string v4 = "PCP\tTCP\t8000\t10.77.0.2\t8000" + tail + "10.77.0.1\n";
    const std::string v6 = "PCP\tTCP\t8000\t2001:db8:77::2\t8000" + tail + "2001:db8:77::1\tIPv6\n";
    // A link-local gateway with a zone suffix is accepted and kept with its zone.
    const std::string zoned =
        "PCP\tUDP\t9000\t2001:db8:77::2\t9000" + tail + "fe80::1%eth0\tIPv6\n";
    KeptFile read;
    ASSERT_TRUE(ParseKeptMappings(first + v4 + v6 + zoned, &read));
    ASSERT_EQ(read.mappings.size(), 3u);
    EXPECT_TRUE(read.unreadable.empty());
    EXPECT_EQ(read.mappings[0].family, Family::kIpv4);
    EXPECT_EQ(read.mappings[1].family, Family::kIpv6);
    EXPECT_EQ(read.mappings[1].lanAddress, "2001:db8:77::2");
    EXPECT_EQ(read.mappings[2].gateway, "fe80::1%eth0");
    // Formatting reproduces all three lines, and IPv4 lines get no family column.
    EXPECT_EQ(FormatKeptMappings(read), first + v4 + v6 + zoned);

    const std::string stem = "\t8000" + tail;
    // The zone cases without their own note reject an empty zone, a zone with a space, a zone of
    // 16 characters and a zone on an IPv4 gateway; the last two lines reject IPv6 addresses marked
    // IPv4, and a trailing tab after the family.
    const std::vector<std::string> bad = {
        "NAT-PMP\tTCP\t8000\t2001:db8:77::2" + stem + "2001:db8:77::1\tIPv6",  // no IPv6 in NAT-PMP
        "PCP\tTCP\t8000\t10.77.0.2" + stem + "10.77.0.1\tIPv6",                // IPv4 addresses
        "PCP\tTCP\t8000\t2001:db8:77::2" + stem + "2001:db8:77::1",   // IPv6 without its family
        "PCP\tTCP\t8000\t2001:db8:77::2" + stem + "10.77.0.1\tIPv6",  // IPv4 gateway
        "PCP\tTCP\t8000\t2001:db8:77::2" + stem + "fe80::1%\tIPv6",
        "PCP\tTCP\t8000\t2001:db8:77::2" + stem + "fe80::1%a b\tIPv6",
        "PCP\tTCP\t8000\t2001:db8:77::2" + stem + "fe80::1%0123456789abcdef\tIPv6",
        "PCP\tTCP\t8000\t10.77.0.2" + stem + "10.77.0.1%eth0",
        "PCP\tTCP\t8000\t2001:db8:77::2" + stem + "2001:db8:77::1\tIPv4",
        "PCP\tTCP\t8000\t2001:db8:77::2" + stem + "2001:db8:77::1\tIPv6\t",
    };
    // Each parse of the reused KeptFile replaces its contents. Each line leaves no mapping and
    // exactly one unreadable line.
    for (const std::string& line : bad) {
        ASSERT_TRUE(ParseKeptMappings(first + line + "\n", &read)) << line;
        EXPECT_TRUE(read.mappings.empty()) << line;
        EXPECT_EQ(read.unreadable.size(), 1u) << line;
    }
}

}  // namespace
}  // namespace pcp
