/*
 * Checks JudgeLine, which turns the facts collected by a port test into a kind of line, and the
 * verdict lines and texts made from it. Each table starts from Answered() and changes one or two
 * fields, so a row shows which fact decides the kind and which outranks which. The source ports
 * the server saw are judged against MAP-E port sets. MapEPortSet builds such a set from a PSID,
 * offset bits and PSID bits, and SharedPsid finds the one PSID that a list of ports has in common.
 * The last three tests check both on their own numbers.
 */
#include "porttest/line_verdict.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Serves as both the router's WAN address and the address the server saw, so by default the two
// agree.
constexpr char kGlobal[] = "7.7.7.7";

// The ordinary facts of a test whose mapping was made and whose test server
// answered, with the router reporting kGlobal and the server seeing it too.
LineFacts Answered() {
    LineFacts facts;
    facts.routerAnswered = true;
    facts.wanAddress = kGlobal;
    facts.seenAddress = kGlobal;
    facts.mapped = true;
    facts.serverAnswered = true;
    facts.testedPort = 28800;
    return facts;
}

// Ports that a router keeping source ports shows: bits 4 to 11 differ.
const std::vector<int> kKeptPorts = {0x8123, 0x9453, 0xA781};
// Ports rewritten into the block 4944-4959 (PSID 0x35).
const std::vector<int> kOneBlock = {4944, 4950, 4959};
// Ports rewritten into two blocks of the set of PSID 0x35.
const std::vector<int> kTwoBlocks = {4944, 9050, 4959};

struct Row {
    const char* name;
    LineFacts facts;
    LineKind kind;
    bool dsLite;
};

// Takes the facts by value and returns the changed copy, so a table row can be built inline from
// Answered().
LineFacts With(LineFacts facts, void (*change)(LineFacts&)) {
    change(facts);
    return facts;
}

TEST(LineVerdictTest, EachVerdictFromItsFacts) {
    const Row rows[] = {
        {"open path", With(Answered(), [](LineFacts& f) { f.reached = true; }), LineKind::kOpen,
         false},
        {"open wins over a carrier address",
         With(Answered(),
              [](LineFacts& f) {
                  // A connection that reached us outranks a carrier WAN address.
                  f.reached = true;
                  f.wanAddress = "100.64.1.2";
              }),
         LineKind::kOpen, false},
        {"WAN 100.64.1.2", With(Answered(), [](LineFacts& f) { f.wanAddress = "100.64.1.2"; }),
         LineKind::kCarrierNat, false},
        {"WAN 100.127.255.255 still shared",
         With(Answered(), [](LineFacts& f) { f.wanAddress = "100.127.255.255"; }),
         LineKind::kCarrierNat, false},
        {"WAN 192.0.0.2 is DS-Lite",
         With(Answered(), [](LineFacts& f) { f.wanAddress = "192.0.0.2"; }), LineKind::kCarrierNat,
         true},
        {"WAN empty, 501, no IPv6",
         With(Answered(),
              [](LineFacts& f) {
                  // An empty WAN address plus error 501 on the add, with no mapping, still counts
                  // as carrier NAT. Only a global IPv6 address turns it into DS-Lite.
                  f.wanAddress = "";
                  f.addMappingError = 501;
                  f.mapped = false;
              }),
         LineKind::kCarrierNat, false},
        {"WAN empty, 501, global IPv6 is DS-Lite",
         With(Answered(),
              [](LineFacts& f) {
                  f.wanAddress = "";
                  f.addMappingError = 501;
                  f.mapped = false;
                  f.globalIpv6 = true;
              }),
         LineKind::kCarrierNat, true},
        {"WAN 192.168.1.2", With(Answered(), [](LineFacts& f) { f.wanAddress = "192.168.1.2"; }),
         LineKind::kDoubleNat, false},
        {"WAN 10.0.0.1", With(Answered(), [](LineFacts& f) { f.wanAddress = "10.0.0.1"; }),
         LineKind::kDoubleNat, false},
        {"WAN 172.31.0.1", With(Answered(), [](LineFacts& f) { f.wanAddress = "172.31.0.1"; }),
         LineKind::kDoubleNat, false},
        {"WAN 172.32.0.1 is global, server saw it",
         With(Answered(),
              [](LineFacts& f) {
                  f.wanAddress = "172.32.0.1";
                  f.seenAddress = "172.32.0.1";
              }),
         LineKind::kFiltered, false},
        {"WAN global, server saw another",
         With(Answered(), [](LineFacts& f) { f.seenAddress = "203.0.113.9"; }),
         LineKind::kNatBeforeInternet, false},
        {"another address wins over a shared block",
         With(Answered(),
              [](LineFacts& f) {
                  // A different seen address outranks ports that share a MAP-E block.
                  f.seenAddress = "203.0.113.9";
                  f.seenPorts = kTwoBlocks;
              }),
         LineKind::kNatBeforeInternet, false},
        {"mapped, no connection", Answered(), LineKind::kFiltered, false},
        {"mapping refused", With(Answered(), [](LineFacts& f) { f.mapped = false; }),
         LineKind::kUnknown, false},
        {"server did not answer", With(Answered(), [](LineFacts& f) { f.serverAnswered = false; }),
         LineKind::kUnknown, false},
        {"no router at all", LineFacts(), LineKind::kUnknown, false},
        {"WAN not an address",
         With(Answered(), [](LineFacts& f) { f.wanAddress = "100.64.1.256"; }), LineKind::kFiltered,
         false},
    };
    for (const Row& row : rows) {
        LineVerdict verdict = JudgeLine(row.facts);
        // Prints the word for the kind actually judged, next to the row name.
        EXPECT_EQ(row.kind, verdict.kind) << row.name << ": " << LineWord(verdict.kind);
        EXPECT_EQ(row.dsLite, verdict.dsLite) << row.name;
    }
}

struct SeenPortsRow {
    const char* name;
    std::vector<int> seenPorts;
    bool globalIpv6;
    LineKind kind;
    bool mapEFromIpv6;
};

// A NAT that hands out source ports in sequence gives ports in one block of
// a MAP-E port set, just as a MAP-E router using one block does: only a
// second block or a global IPv6 address tells MAP-E.
TEST(LineVerdictTest, SeenPortsTellMapEOnlyWithEvidence) {
    // 40001 to 40003 share bits 4 to 11 (0xC4) within one block. Without IPv6 that is a
    // port-rewriting NAT; with global IPv6 it is MAP-E inferred from IPv6. In kTwoBlocks, 4944
    // (0x1350) and 9050 (0x235A) share 0x35 across blocks 1 and 2, which is MAP-E without IPv6.
    // Ports 1025 to 1027 fall in block 0, which belongs to no set. Two ports are too few. 4960
    // (0x1360) has 0x36.
    const SeenPortsRow rows[] = {
        {"preserved", kKeptPorts, false, LineKind::kFiltered, false},
        {"preserved, global IPv6", kKeptPorts, true, LineKind::kFiltered, false},
        {"sequential without IPv6", {40001, 40002, 40003}, false, LineKind::kPortRewritingNat,
         false},
        {"sequential in one block, global IPv6", {40001, 40002, 40003}, true, LineKind::kMapE,
         true},
        {"one block of the set without IPv6", kOneBlock, false, LineKind::kPortRewritingNat, false},
        {"two blocks of one set", kTwoBlocks, false, LineKind::kMapE, false},
        {"two blocks of one set, global IPv6", kTwoBlocks, true, LineKind::kMapE, false},
        {"the first block is in no set", {1025, 1026, 1027}, true, LineKind::kPortRewritingNat,
         false},
        {"two ports are not enough", {4944, 9050}, true, LineKind::kFiltered, false},
        {"one port outside the shared bits", {4944, 9050, 4960}, true, LineKind::kFiltered, false},
    };
    for (const SeenPortsRow& row : rows) {
        LineFacts facts = Answered();
        facts.seenPorts = row.seenPorts;
        facts.globalIpv6 = row.globalIpv6;
        LineVerdict verdict = JudgeLine(facts);
        EXPECT_EQ(row.kind, verdict.kind) << row.name << ": " << LineWord(verdict.kind);
        EXPECT_EQ(row.mapEFromIpv6, verdict.mapEFromIpv6) << row.name;
    }
}

// The port-rewriting text names the tested port 28800 and never mentions MAP-E.
TEST(LineVerdictTest, PortRewritingNatNamesTheTestedPortAndNoMapE) {
    LineFacts facts = Answered();
    facts.seenPorts = {40001, 40002, 40003};
    LineVerdict verdict = JudgeLine(facts);
    EXPECT_EQ("verdict: port-rewriting-nat", LineVerdictLine(verdict));
    std::string text = LineVerdictText(verdict);
    EXPECT_NE(std::string::npos, text.find("【回線判定】port-rewriting-nat\r\n")) << text;
    EXPECT_NE(std::string::npos, text.find("送信元ポートを書き換えています")) << text;
    EXPECT_NE(std::string::npos, text.find("28800")) << text;
    EXPECT_NE(std::string::npos, text.find("転送されていない可能性")) << text;
    EXPECT_EQ(std::string::npos, text.find("MAP-E")) << text;
    EXPECT_NE("", LineVerdictName(verdict));
}

// An empty WAN address with global IPv6 reads as DS-Lite. A carrier WAN address is quoted in
// parentheses. The double-NAT explanation names the WAN address and suggests bridge mode. A
// mismatch names both addresses.
TEST(LineVerdictTest, TextsNameWhatToDo) {
    LineFacts dsLite = Answered();
    dsLite.wanAddress = "";
    dsLite.globalIpv6 = true;
    std::string text = LineVerdictText(JudgeLine(dsLite));
    EXPECT_NE(std::string::npos, text.find("【回線判定】carrier-nat\r\n")) << text;
    EXPECT_NE(std::string::npos, text.find("DS-Lite")) << text;
    EXPECT_NE(std::string::npos, text.find("IPv6")) << text;

    LineFacts carrier = Answered();
    carrier.wanAddress = "100.64.0.5";
    text = LineVerdictText(JudgeLine(carrier));
    EXPECT_NE(std::string::npos, text.find("(100.64.0.5)")) << text;
    EXPECT_EQ(std::string::npos, text.find("DS-Lite")) << text;

    LineFacts twoRouters = Answered();
    twoRouters.wanAddress = "192.168.1.2";
    text = LineVerdictExplanation(JudgeLine(twoRouters));
    EXPECT_NE(std::string::npos, text.find("192.168.1.2")) << text;
    EXPECT_NE(std::string::npos, text.find("ブリッジモード")) << text;

    LineFacts elsewhere = Answered();
    elsewhere.seenAddress = "203.0.113.9";
    text = LineVerdictExplanation(JudgeLine(elsewhere));
    EXPECT_NE(std::string::npos, text.find("(7.7.7.7)")) << text;
    EXPECT_NE(std::string::npos, text.find("(203.0.113.9)")) << text;

    text = LineVerdictExplanation(JudgeLine(Answered()));
    EXPECT_NE(std::string::npos, text.find("ファイアウォール")) << text;
}

TEST(LineVerdictTest, MapEListsThePortSetAndPlacesTheTestedPort) {
    LineFacts facts = Answered();
    facts.seenPorts = kTwoBlocks;
    // 28800 is 0x7080, so its bits 4 to 11 are 0x08, not 0x35, and it lies outside the set.
    LineVerdict outside = JudgeLine(facts);
    EXPECT_FALSE(outside.testedPortUsable);
    std::string line = LineVerdictLine(outside);
    // Block i+1 of PSID 0x35 starts at ((i+1) << 12) | 0x350. That gives 4944, 9040 and 13136
    // first, and 62288-62303 last, for block 15.
    EXPECT_EQ(0u, line.find("verdict: map-e 4944-4959,9040-9055,13136-13151,")) << line;
    EXPECT_EQ(line.size() - std::string("62288-62303").size(), line.rfind("62288-62303")) << line;
    std::string text = LineVerdictExplanation(outside);
    EXPECT_NE(std::string::npos, text.find("推定")) << text;
    EXPECT_NE(std::string::npos, text.find("28800")) << text;

    // This verdict came from two blocks, so the explanation does not rest on IPv6.
    EXPECT_EQ(std::string::npos, text.find("IPv6")) << text;

    // 9050 lies inside 9040-9055, while 9056 is one past that range's end.
    facts.testedPort = 9050;
    EXPECT_TRUE(JudgeLine(facts).testedPortUsable);
    facts.testedPort = 9056;
    EXPECT_FALSE(JudgeLine(facts).testedPortUsable);
}

// One block alone gives MAP-E only with global IPv6, and the explanation says the set was inferred
// from that address.
TEST(LineVerdictTest, MapEFromOneBlockSaysItIsInferredFromIpv6) {
    LineFacts facts = Answered();
    facts.seenPorts = kOneBlock;
    facts.globalIpv6 = true;
    LineVerdict verdict = JudgeLine(facts);
    EXPECT_EQ(0u, LineVerdictLine(verdict).find("verdict: map-e 4944-4959,9040-9055,"));
    std::string text = LineVerdictExplanation(verdict);
    EXPECT_NE(std::string::npos, text.find("グローバルIPv6アドレスがあること")) << text;
    EXPECT_NE(std::string::npos, text.find("推定")) << text;
    EXPECT_NE(std::string::npos, text.find("MAP-Eの回線であれば")) << text;
    EXPECT_NE(std::string::npos, text.find("28800")) << text;
}

// A verdict with no facts has an empty name but still a verdict line.
TEST(LineVerdictTest, WordsAndStatusNames) {
    EXPECT_EQ("verdict: open",
              LineVerdictLine(JudgeLine(With(Answered(), [](LineFacts& f) { f.reached = true; }))));
    EXPECT_EQ("verdict: unknown", LineVerdictLine(JudgeLine(LineFacts())));
    EXPECT_EQ("", LineVerdictName(JudgeLine(LineFacts())));
    EXPECT_NE("", LineVerdictName(JudgeLine(Answered())));
}

// RFC 7597, Appendix A, example 1: PSID offset 6, PSID length 8, PSID 0x34
// gives 63 ranges of 4 ports from 1232-1235 to 64720-64723.
TEST(MapEPortSetTest, MatchesTheRfcWorkedExample) {
    // With 6 offset bits and 8 PSID bits, each range holds 2^(16-6-8) = 4 ports. Range k (1 to 63)
    // starts at (k << 10) | (0x34 << 2). So k=1 gives 1232, k=2 gives 2256, k=62 gives 63696 and
    // k=63 gives 64720.
    std::vector<PortRange> ranges = MapEPortSet(0x34, 6, 8);
    ASSERT_EQ(63u, ranges.size());
    EXPECT_EQ(1232, ranges[0].first);
    EXPECT_EQ(1235, ranges[0].last);
    EXPECT_EQ(2256, ranges[1].first);
    EXPECT_EQ(2259, ranges[1].last);
    EXPECT_EQ(63696, ranges[61].first);
    EXPECT_EQ(64720, ranges[62].first);
    EXPECT_EQ(64723, ranges[62].last);
    int psid = 0;
    // 1232, 2259 and 64721 each fall in some range of PSID 0x34, which is written out.
    ASSERT_TRUE(SharedPsid({1232, 2259, 64721}, 6, 8, &psid));
    EXPECT_EQ(0x34, psid);
}

TEST(MapEPortSetTest, CommonJapaneseParametersGiveFifteenBlocksOfSixteen) {
    // Fifteen blocks mean 4 offset bits (2^4 - 1 blocks, block 0 excluded). Sixteen ports per
    // block leave 4 low bits after the 8 PSID bits.
    std::vector<PortRange> ranges = MapEPortSet(0x35, kMapEOffsetBits, kMapEPsidBits);
    ASSERT_EQ(15u, ranges.size());
    for (size_t i = 0; i < ranges.size(); ++i) {
        // For i=0 this is 4096 | 848 = 4944.
        EXPECT_EQ(static_cast<int>((i + 1) << 12 | 0x350), ranges[i].first);
        EXPECT_EQ(ranges[i].first + 15, ranges[i].last);
    }
    EXPECT_EQ("4944-4959", PortRangesText({ranges[0]}));
    // 10 + 8 bits already exceed the 16 bits of a port.
    EXPECT_TRUE(MapEPortSet(0, 10, 8).empty());  // more bits than a port has
}

TEST(MapEPortSetTest, SharedPsidNeedsEveryPortInRange) {
    int psid = -1;
    // One port is rejected. So is 0x10000|4944, which is wider than 16 bits, and port 0, which
    // sits in block 0. Differing PSIDs are rejected too. A false result leaves psid at -1.
    EXPECT_FALSE(SharedPsid({4944}, 4, 8, &psid));
    EXPECT_FALSE(SharedPsid({4944, 0x10000 | 4944, 4950}, 4, 8, &psid));
    EXPECT_FALSE(SharedPsid({4944, 0, 4950}, 4, 8, &psid));
    EXPECT_FALSE(SharedPsid(kKeptPorts, 4, 8, &psid));
    EXPECT_EQ(-1, psid);
}

}  // namespace
