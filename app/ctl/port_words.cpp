/*
 * Turns sluicectl's command-line words into checked values. ParsePortWords hands each word to
 * AddWord, and every word adds to one shared list, so repeats and the port limit count across all
 * the words together. AddWord splits a word at its first slash: the protocol part goes to
 * ParseProtocols and the port part to the strict shared port-list grammar, and each port range is
 * then expanded port by port. ParseLease builds on ParseNumber. ParseLanTarget accepts the auto
 * words or a dotted IPv4 address.
 */
#include "app/ctl/port_words.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

#include "foundation/ip_protocol.h"
#include "foundation/text_catalogue.h"

namespace {

// The limits ParseLease applies on top of ParseNumber; 0 is allowed separately, meaning until
// deleted.
constexpr int kShortestLease = 120;
constexpr int kLongestLease = 604800;
// Nine digits are at most 999999999, which fits a long of any size, so std::stol in ParseNumber
// cannot overflow.
constexpr size_t kMostDigits = 9;

// Always returns at least one part: "" gives {""}, "tcp,udp" gives {"tcp","udp"}, and "tcp," gives
// {"tcp",""}.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1) {
        parts.push_back(text.substr(start, end - start));
    }
    parts.push_back(text.substr(start));
    return parts;
}

// "tcp", "udp", "tcp,udp" or "udp,tcp" (any case) as protocol names.
std::optional<std::vector<std::string>> ParseProtocols(const std::string& text) {
    std::vector<std::string> protocols;
    for (const std::string& name : Split(text, ',')) {
        std::optional<IpProtocol> read = ParseIpProtocol(name);
        if (!read) return std::nullopt;
        // Names are compared after being turned into the protocol's canonical name, so "tcp,TCP"
        // is rejected as a repeat.
        std::string upper = IpProtocolName(*read);
        if (std::find(protocols.begin(), protocols.end(), upper) != protocols.end()) {
            return std::nullopt;
        }
        protocols.push_back(upper);
    }
    // "TCP" sorts before "UDP", so "udp,tcp" also yields TCP then UDP.
    std::sort(protocols.begin(), protocols.end());
    return protocols;
}

// Adds the word's mappings; false when the word is bad or the limit is passed.
bool AddWord(const std::string& word, std::vector<PortProtocol>& mappings, std::string* error) {
    size_t slash = word.find('/');
    std::optional<std::vector<std::string>> protocols =
        slash == std::string::npos ? std::vector<std::string>{"TCP", "UDP"}
                                   : ParseProtocols(word.substr(slash + 1));
    if (!protocols) {
        *error = std::string(Tr("プロトコルは tcp、udp か tcp,udp を指定してください: ")) + word;
        return false;
    }
    // When there is no slash, slash is npos and substr takes the whole word as the port list.
    PortListCheck check = CheckPortList(word.substr(0, slash), PortListStyle::kStrict);
    if (check.fault != PortListFault::kNone) {
        *error = std::string(Tr("ポート番号が正しくありません(1-65535): ")) + word;
        return false;
    }
    for (const PortListItem& range : check.ranges) {
        for (long port = range.low; port <= range.high; ++port) {
            for (const std::string& protocol : *protocols) {
                PortProtocol mapping{static_cast<int>(port), protocol};
                // The search covers the mappings of earlier words too, so "8000 8000/udp" fails at
                // 8000/UDP.
                if (std::find(mappings.begin(), mappings.end(), mapping) != mappings.end()) {
                    *error = std::string(Tr("同じポートが二度指定されています: ")) + word;
                    return false;
                }
                // The limit is checked before the push, so the mapping that would go past
                // kPortsPerCommand fails the word, and nothing is returned.
                if (mappings.size() >= static_cast<size_t>(kPortsPerCommand)) {
                    *error = Tr("一度に指定できるポートは10個までです(TCPとUDPは別に数えます)");
                    return false;
                }
                mappings.push_back(mapping);
            }
        }
    }
    return true;
}

}  // namespace

std::optional<std::vector<PortProtocol>> ParsePortWords(const std::vector<std::string>& words,
                                                        std::string* error) {
    std::vector<PortProtocol> mappings;
    // No words at all is an error of its own, not an empty list.
    if (words.empty()) {
        *error = Tr("ポートを指定してください");
        return std::nullopt;
    }
    for (const std::string& word : words) {
        // Stops at the first bad word; AddWord has already written the error naming that word.
        if (!AddWord(word, mappings, error)) return std::nullopt;
    }
    return mappings;
}

std::optional<int> ParseNumber(const std::string& text, int low, int high) {
    // Only plain digits pass. "0120" reads as 120, while "", "+5", "-1" and "1e3" give nothing.
    if (text.empty() || text.size() > kMostDigits) return std::nullopt;
    if (text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    long value = std::stol(text);
    if (value < low || value > high) return std::nullopt;
    return static_cast<int>(value);
}

std::optional<int> ParseLease(const std::string& text) {
    std::optional<int> lease = ParseNumber(text, 0, kLongestLease);
    // For example, 60 gives nothing, 0 and 120 pass, and 604801 is already refused by ParseNumber.
    if (lease && *lease != 0 && *lease < kShortestLease) return std::nullopt;
    return lease;
}

std::optional<LanTarget> ParseLanTarget(const std::string& text) {
    if (text == "auto") return LanTarget{kLanTargetTowardRouter, std::string()};
    // Only "auto1" to "auto3" give modes 1 to 3; "auto4" falls through to inet_pton and fails
    // there.
    for (int mode = 1; mode <= 3; ++mode) {
        if (text == "auto" + std::to_string(mode)) return LanTarget{mode, std::string()};
    }
    in_addr parsed{};
    // inet_pton with AF_INET takes only the four-part dotted form. The text is kept as written.
    if (inet_pton(AF_INET, text.c_str(), &parsed) != 1) return std::nullopt;
    return LanTarget{kLanTargetFixed, text};
}
