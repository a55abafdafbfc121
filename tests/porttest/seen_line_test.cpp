/*
 * Tests three porttest helpers against fixed tables and a seeded generator: FindSeenLine reading a
 * "seen: address port" line out of a page, WhoamiTargetOf turning a probe script URL into the
 * host, port and path of a whoami script beside it, and PickSourcePort choosing source ports. Each
 * case prints the page or URL it used when it fails.
 */
#include "porttest/seen_line.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "porttest/source_port_probe.h"

namespace {

// The table puts the line at the start or end of a page, inside HTML with CRLF endings, and after
// a tag. It skips a "seen:" inside "unseen:" to take the later one. It rejects an octet of 256 or
// four digits, three or five parts, port 0 or above 65535, trailing letters, a doubled space, a
// missing port and an empty page.
TEST(SeenLineTest, ReadsTheLineWhereverThePageHasIt) {
    struct Case {
        const char* page;
        bool found;
        const char* address;
        int port;
    } cases[] = {
        {"seen: 7.7.7.7 4944\n", true, "7.7.7.7", 4944},
        {"seen: 7.7.7.7 4944", true, "7.7.7.7", 4944},
        {"<html><body>ポート 28800/TCP: reached<br>\nseen: 198.51.100.1 40001\n</body></html>\r\n",
         true, "198.51.100.1", 40001},
        {"x<br>seen: 10.0.0.1 65535</body>", true, "10.0.0.1", 65535},
        {"seen: 1.2.3.4 5\r\n", true, "1.2.3.4", 5},
        {"unseen: 1.2.3.4 5\nseen: 5.6.7.8 9\n", true, "5.6.7.8", 9},
        {"seen: 256.1.1.1 80\n", false, "", 0},
        {"seen: 1.2.3 80\n", false, "", 0},
        {"seen: 1.2.3.4.5 80\n", false, "", 0},
        {"seen: 1.2.3.4 0\n", false, "", 0},
        {"seen: 1.2.3.4 65536\n", false, "", 0},
        {"seen: 1.2.3.4 123456\n", false, "", 0},
        {"seen: 1.2.3.4 80x\n", false, "", 0},
        {"seen: 1.2.3.4  80\n", false, "", 0},
        {"seen: 1111.2.3.4 80\n", false, "", 0},
        {"seen: 1.2.3.4\n", false, "", 0},
        {"seen: ", false, "", 0},
        {"", false, "", 0},
    };
    for (const Case& c : cases) {
        SeenEnd seen;
        // A sentinel, so a failed search is shown to leave address as it was; port is only
        // compared when the line was found.
        seen.address = "unchanged";
        EXPECT_EQ(c.found, FindSeenLine(c.page, &seen)) << c.page;
        EXPECT_EQ(c.found ? c.address : "unchanged", seen.address) << c.page;
        if (c.found) {
            EXPECT_EQ(c.port, seen.port) << c.page;
        }
    }
}

TEST(WhoamiTargetTest, SitsBesideTheProbeScript) {
    WhoamiTarget target;
    // The whoami path replaces the script's last path segment and keeps its folder:
    // /cgi-bin/port_scan.php gives /cgi-bin/whoami. The slashes in the query "a=/b/c" are not
    // taken as folders, so the second URL gives /whoami. A URL without a port gets "80".
    ASSERT_TRUE(
        WhoamiTargetOf("http://test.example.org:8080/cgi-bin/port_scan.php?port=28800", &target));
    EXPECT_EQ("test.example.org", target.host);
    EXPECT_EQ("8080", target.port);
    EXPECT_EQ("/cgi-bin/whoami", target.path);
    ASSERT_TRUE(WhoamiTargetOf("http://198.51.100.2/port_scan.php?a=/b/c", &target));
    EXPECT_EQ("80", target.port);
    EXPECT_EQ("/whoami", target.path);
    EXPECT_FALSE(WhoamiTargetOf("https://test.example.org/cgi-bin/port_scan.php", &target));
    EXPECT_FALSE(WhoamiTargetOf("ftp://test.example.org/x", &target));
    // A port the connection could not be made to is no target at all.
    for (const char* url : {"http://198.51.100.2:0/p.php", "http://198.51.100.2:99999/p.php",
                            "http://198.51.100.2:80x/p.php"}) {
        EXPECT_FALSE(WhoamiTargetOf(url, &target)) << url;
    }
}

// Ports must lie in 32768..65535. Three picks in one round, each told the ports taken before it,
// must differ in (port >> 4) & 0xFF; for 40000 that is 2500 & 255 = 196. The fixed seed 22 makes
// every run pick the same ports.
TEST(SourcePortTest, PickedPortsDifferInBitsFourToEleven) {
    std::mt19937 random(22);
    for (int round = 0; round < 50; ++round) {
        std::vector<int> taken;
        std::set<int> psids;
        for (int i = 0; i < 3; ++i) {
            int port = PickSourcePort(taken, random);
            EXPECT_GE(port, 32768);
            EXPECT_LE(port, 65535);
            psids.insert((port >> 4) & 0xFF);
            taken.push_back(port);
        }
        EXPECT_EQ(3u, psids.size());
    }
}

}  // namespace
