/*
 * Judges why a tested port did not reach this computer, using the facts the port test gathered,
 * and words the verdict for the log, the report and the user. JudgeLine checks in a fixed order. A
 * reached port means open. Next, the router's WAN address alone may show a carrier NAT or a second
 * router. Then a WAN address that differs from the one the server saw shows a NAT beyond the
 * router. Then the source ports the server saw may show MAP-E or a port-rewriting NAT. Last, a
 * mapping made with the server answering points at a firewall. The text functions only read the
 * verdict.
 */
#include "porttest/line_verdict.h"

#include <cstdint>
#include <cstdio>

#include "foundation/text_catalogue.h"

namespace {

// A port has 16 bits. For MAP-E it splits into offset bits, PSID bits and the tail bits that are
// left over.
constexpr int kPortBits = 16;

// A strict dotted IPv4 address: four decimal parts of 0 to 255.
bool ParseDotted(const std::string& text, uint32_t* address) {
    uint32_t value = 0;
    size_t at = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (at >= text.size() || text[at] != '.') return false;
            ++at;
        }
        size_t start = at;
        unsigned number = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 3) {
            number = number * 10 + static_cast<unsigned>(text[at++] - '0');
        }
        if (at == start || number > 255) return false;
        value = value << 8 | number;
    }
    if (at != text.size()) return false;
    *address = value;
    return true;
}

bool InBlock(uint32_t address, uint32_t block, int prefix) {
    uint32_t mask = prefix == 0 ? 0 : ~uint32_t{0} << (32 - prefix);
    return (address & mask) == (block & mask);
}

constexpr uint32_t Dotted(unsigned a, unsigned b, unsigned c, unsigned d) {
    return a << 24 | b << 16 | c << 8 | d;
}

bool CarrierShared(uint32_t address) {
    return InBlock(address, Dotted(100, 64, 0, 0), 10);
}

bool DsLiteAddress(uint32_t address) {
    return InBlock(address, Dotted(192, 0, 0, 0), 29);
}

// These are the blocks 10/8, 172.16/12 and 192.168/16.
bool PrivateAddress(uint32_t address) {
    return InBlock(address, Dotted(10, 0, 0, 0), 8) ||
           InBlock(address, Dotted(172, 16, 0, 0), 12) ||
           InBlock(address, Dotted(192, 168, 0, 0), 16);
}

// Each range includes both of its ends.
bool Usable(const std::vector<PortRange>& ranges, int port) {
    for (const PortRange& range : ranges) {
        if (port >= range.first && port <= range.last) return true;
    }
    return false;
}

// How many blocks of a MAP-E port set the ports fall into (the value of
// their first offset bits); 0 when one lies in the first block, which no
// port set holds.
int PortSetBlocks(const std::vector<int>& ports) {
    // Each head sets one bit, so ports in the same block count once. The loop below clears the
    // lowest set bit on each turn to count the bits. Ports with heads 1, 1 and 3 give 2 blocks.
    uint32_t heads = 0;
    for (int port : ports) {
        int head = port >> (kPortBits - kMapEOffsetBits);
        if (head == 0) return 0;
        heads |= uint32_t{1} << head;
    }
    int blocks = 0;
    for (; heads != 0; heads &= heads - 1) ++blocks;
    return blocks;
}

// Ports rewritten to share the PSID bits come from a MAP-E router or from a
// NAT that hands out source ports in sequence. MAP-E is told only by ports in
// two or more blocks of the set, or by one block on a computer with a global
// IPv6 address (a MAP-E line is an IPv6 line). Three ports at least: two
// could share the bits by chance.
bool FromSeenPorts(const LineFacts& facts, LineVerdict* verdict) {
    // Fewer than three ports, or ports whose PSID bits differ, give no verdict here, and JudgeLine
    // goes on to its next test.
    int psid = 0;
    if (facts.seenPorts.size() < 3 ||
        !SharedPsid(facts.seenPorts, kMapEOffsetBits, kMapEPsidBits, &psid)) {
        return false;
    }
    int blocks = PortSetBlocks(facts.seenPorts);
    // A port in the first block rules out MAP-E. A single block counts as MAP-E only when there is
    // a global IPv6 address, and mapEFromIpv6 records that weaker ground for the wording.
    if (blocks == 0 || (blocks == 1 && !facts.globalIpv6)) {
        verdict->kind = LineKind::kPortRewritingNat;
        return true;
    }
    verdict->kind = LineKind::kMapE;
    verdict->mapEFromIpv6 = blocks == 1;
    // The usable ports are rebuilt from the shared PSID, and the tested port is then looked up
    // among them.
    verdict->usablePorts = MapEPortSet(psid, kMapEOffsetBits, kMapEPsidBits);
    verdict->testedPortUsable = Usable(verdict->usablePorts, facts.testedPort);
    return true;
}

// The verdicts that the router's WAN address alone gives.
bool FromWanAddress(const LineFacts& facts, LineVerdict* verdict) {
    // An empty WAN address counts as no address only when the router answered or the add failed
    // with error 501. Otherwise an empty address decides nothing here.
    bool noAddress =
        facts.wanAddress.empty() && (facts.routerAnswered || facts.addMappingError == 501);
    uint32_t wan = 0;
    bool dotted = ParseDotted(facts.wanAddress, &wan);
    if (noAddress || (dotted && (CarrierShared(wan) || DsLiteAddress(wan)))) {
        verdict->kind = LineKind::kCarrierNat;
        verdict->dsLite = (dotted && DsLiteAddress(wan)) || (noAddress && facts.globalIpv6);
        return true;
    }
    // A private WAN address means another router stands in front. A public address, or one that
    // does not parse, gives no verdict here.
    if (dotted && PrivateAddress(wan)) {
        verdict->kind = LineKind::kDoubleNat;
        return true;
    }
    return false;
}

// Fills up to two %s slots, and any text beyond 1023 bytes is cut off.
std::string Format(const char* pattern, const std::string& a, const std::string& b = "") {
    char text[1024];
    std::snprintf(text, sizeof text, pattern, a.c_str(), b.c_str());
    return text;
}

std::string CarrierNatText(const LineVerdict& verdict) {
    std::string text;
    // Picks one of three wordings: DS-Lite, a carrier NAT presumed because the router gave no
    // address, or a carrier NAT stated from the address. All three end with the same advice.
    if (verdict.wanAddress.empty()) {
        text = Tr("ルーターがWAN側のアドレスを報告しません。");
    } else {
        text = Format(Tr("ルーターのWAN側アドレス(%s)は、グローバルアドレスではありません。"),
                      verdict.wanAddress);
    }
    if (verdict.dsLite) {
        text =
            JoinTexts(text, Tr("IPv4 over IPv6(DS-Lite)の回線と思われます。IPv4はプロバイダー側の"
                               "NAT(AFTR)を通るため、IPv4のポートは開けられません。"));
    } else if (verdict.wanAddress.empty()) {
        text = JoinTexts(text, Tr("プロバイダーのNAT(キャリアグレードNAT)の内側にあると思われ、"
                                  "ルーターでポートを開けてもインターネットからは届きません。"));
    } else {
        text = JoinTexts(text, Tr("プロバイダーのNAT(キャリアグレードNAT)の内側にあり、"
                                  "ルーターでポートを開けてもインターネットからは届きません。"));
    }
    return JoinTexts(text, Tr("IPv6で接続を受けるか、プロバイダーに固定IPv4アドレスの"
                              "オプションを申し込んでください。"));
}

std::string MapEOpening(const LineVerdict& verdict) {
    // The two openings differ by their ground. One is ports spread over two or more blocks. The
    // other is one block plus a global IPv6 address, and then the port list is given
    // conditionally.
    if (!verdict.mapEFromIpv6) {
        return JoinTexts(Tr("MAP-E(v6プラス、OCNバーチャルコネクトなど)の回線と推定されます"
                            "(送信元ポートの書き換え方からの推定です)。"),
                         Format(Tr("この回線でインターネットから届くのは次のポートだけです: %s。"),
                                PortRangesText(verdict.usablePorts)));
    }
    return JoinTexts(
        Tr("MAP-E(v6プラス、OCNバーチャルコネクトなど)の回線と推定されます。"
           "書き換えられた送信元ポートは一つのブロックに収まっていて、"
           "ポートを順に割り当てる普通のNATとは区別できないため、"
           "このパソコンにグローバルIPv6アドレスがあること"
           "(MAP-EはIPv6の回線です)からの推定です。"),
        Format(Tr("MAP-Eの回線であれば、インターネットから届くのは次のポートだけです: %s。"),
               PortRangesText(verdict.usablePorts)));
}

// The MAP-E verdict: the ports that reach this line, and whether the tested
// one is among them.
std::string MapEText(const LineVerdict& verdict) {
    std::string port = std::to_string(verdict.testedPort);
    std::string text = MapEOpening(verdict);
    if (verdict.testedPortUsable) {
        return JoinTexts(text, Format(Tr("テストしたポート %s はこの中に入っています。"), port));
    }
    return JoinTexts(text, Format(Tr("テストしたポート %s はこの外なので届きません。"
                                     "この中のポートを使ってください。"),
                                  port));
}

std::string PortRewritingText(const LineVerdict& verdict) {
    return Format(Tr("このパソコンの前にあるNATが、インターネットへ出る接続の送信元ポートを"
                     "書き換えています。このNATでは、テストしたポート %s が"
                     "このパソコンまで転送されていない可能性があります。"
                     "ルーターのポート転送(ポートマッピング)の設定を確認してください。"),
                  std::to_string(verdict.testedPort));
}

}  // namespace

// Builds one range per block, except block 0. The head fills the top offsetBits, the PSID fills
// the next psidBits, and the tail runs through all its values. With psid 0x12, offsetBits 4 and
// psidBits 8, tailBits is 4 and the tail is 0x120. Block 1 gives 4384-4399 and block 15 gives
// 61728-61743, 15 ranges in all. Zero offset bits, or bit counts that exceed 16, give an empty
// list.
std::vector<PortRange> MapEPortSet(int psid, int offsetBits, int psidBits) {
    std::vector<PortRange> ranges;
    int tailBits = kPortBits - offsetBits - psidBits;
    if (offsetBits < 1 || psidBits < 0 || tailBits < 0) return ranges;
    int tail = (psid & ((1 << psidBits) - 1)) << tailBits;
    for (int head = 1; head < (1 << offsetBits); ++head) {
        int first = head << (kPortBits - offsetBits) | tail;
        ranges.push_back({first, first + (1 << tailBits) - 1});
    }
    return ranges;
}

// Returns false, leaving psid untouched, when there are fewer than two ports, a port lies outside
// 1 to 65535, or any port's PSID bits differ from the first port's. With offsetBits 4 and psidBits
// 8, both 4384 and 61728 give PSID 18.
bool SharedPsid(const std::vector<int>& ports, int offsetBits, int psidBits, int* psid) {
    if (ports.size() < 2) return false;
    int tailBits = kPortBits - offsetBits - psidBits;
    auto bits = [&](int port) { return (port >> tailBits) & ((1 << psidBits) - 1); };
    for (int port : ports) {
        if (port < 1 || port > 65535 || bits(port) != bits(ports[0])) return false;
    }
    *psid = bits(ports[0]);
    return true;
}

// Joins the ranges with commas, each written as first-last, for example "4384-4399,8480-8495".
std::string PortRangesText(const std::vector<PortRange>& ranges) {
    std::string text;
    for (const PortRange& range : ranges) {
        if (!text.empty()) text += ",";
        text += std::to_string(range.first) + "-" + std::to_string(range.last);
    }
    return text;
}

// The WAN address, the seen address and the tested port are copied into every verdict, because the
// explanations quote them.
LineVerdict JudgeLine(const LineFacts& facts) {
    LineVerdict verdict;
    verdict.wanAddress = facts.wanAddress;
    verdict.seenAddress = facts.seenAddress;
    verdict.testedPort = facts.testedPort;
    if (facts.reached) {
        verdict.kind = LineKind::kOpen;
        return verdict;
    }
    // The port-based test runs only when both addresses parse and are equal, because a differing
    // seen address has already named the NAT.
    if (FromWanAddress(facts, &verdict)) return verdict;
    uint32_t wan = 0;
    uint32_t seen = 0;
    bool bothKnown = ParseDotted(facts.wanAddress, &wan) && ParseDotted(facts.seenAddress, &seen);
    if (bothKnown && wan != seen) {
        verdict.kind = LineKind::kNatBeforeInternet;
        return verdict;
    }
    if (bothKnown && FromSeenPorts(facts, &verdict)) return verdict;
    // A mapping that was made and a server that answered, with no other verdict found, leave a
    // firewall as the likely cause. Any other case keeps the verdict's default kind.
    if (facts.mapped && facts.serverAnswered) verdict.kind = LineKind::kFiltered;
    return verdict;
}

// kUnknown and any value outside the cases give "unknown".
const char* LineWord(LineKind kind) {
    switch (kind) {
        case LineKind::kOpen:
            return "open";
        case LineKind::kCarrierNat:
            return "carrier-nat";
        case LineKind::kMapE:
            return "map-e";
        case LineKind::kPortRewritingNat:
            return "port-rewriting-nat";
        case LineKind::kDoubleNat:
            return "double-nat";
        case LineKind::kNatBeforeInternet:
            return "nat-before-internet";
        case LineKind::kFiltered:
            return "filtered";
        case LineKind::kUnknown:
            break;
    }
    return "unknown";
}

// MAP-E adds its usable ranges, as in "verdict: map-e 4384-4399,...".
std::string LineVerdictLine(const LineVerdict& verdict) {
    std::string line = std::string("verdict: ") + LineWord(verdict.kind);
    if (verdict.kind == LineKind::kMapE) line += " " + PortRangesText(verdict.usablePorts);
    return line;
}

std::string LineVerdictExplanation(const LineVerdict& verdict) {
    std::string text;
    switch (verdict.kind) {
        case LineKind::kOpen:
            text = Tr("インターネットからこのパソコンのポートまで届いています。");
            break;
        case LineKind::kCarrierNat:
            text = CarrierNatText(verdict);
            break;
        case LineKind::kMapE:
            text = MapEText(verdict);
            break;
        case LineKind::kPortRewritingNat:
            text = PortRewritingText(verdict);
            break;
        case LineKind::kDoubleNat:
            text = Format(Tr("ルーターのWAN側アドレス(%s)はプライベートアドレスです。"
                             "このルーターの前にもう一台ルーターがあります(二重ルーター)。"
                             "前のルーターをブリッジモードにするか、前のルーターでも"
                             "同じポートを開けてください。"),
                          verdict.wanAddress);
            break;
        case LineKind::kNatBeforeInternet:
            text = Format(Tr("ルーターのWAN側アドレス(%s)と、テストサーバーから見えた"
                             "アドレス(%s)が違います。ルーターとインターネットの間に"
                             "もう一つNATがあり、そこでポートを開けないと届きません。"
                             "プロバイダーか、ルーターの前の機器を確認してください。"),
                          verdict.wanAddress, verdict.seenAddress);
            break;
        case LineKind::kFiltered:
            text =
                Tr("ルーターでポートは開きましたが、外部からの接続が届きませんでした。"
                   "このパソコンのファイアウォール(ufw、firewalldなど)か、"
                   "ルーターのファイアウォールが止めている可能性が高いです。");
            break;
        case LineKind::kUnknown:
            text = Tr("回線の種類は判定できませんでした。");
            break;
    }
    return text;
}

// Writes a heading with the kind's word, then the explanation, and ends each with CRLF.
std::string LineVerdictText(const LineVerdict& verdict) {
    return Tr("【回線判定】") + std::string(LineWord(verdict.kind)) + "\r\n" +
           LineVerdictExplanation(verdict) + "\r\n";
}

// Open and unknown give "", so callers can leave out the name for them.
std::string LineVerdictName(const LineVerdict& verdict) {
    switch (verdict.kind) {
        case LineKind::kCarrierNat:
            return verdict.dsLite ? Tr("DS-Lite回線のためIPv4ポートは開けられません")
                                  : Tr("キャリアグレードNATの内側です");
        case LineKind::kMapE:
            return Tr("MAP-E回線(使えるポートが限られます)");
        case LineKind::kPortRewritingNat:
            return Tr("NATが送信元ポートを書き換えています");
        case LineKind::kDoubleNat:
            return Tr("二重ルーターです");
        case LineKind::kNatBeforeInternet:
            return Tr("ルーターの外側にもNATがあります");
        case LineKind::kFiltered:
            return Tr("ファイアウォールが止めている可能性");
        default:
            break;
    }
    return std::string();
}
