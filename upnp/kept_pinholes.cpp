/*
 * Reads and writes the IPv6 pinhole record: one line per pinhole, with six tab-separated fields
 * (unique id, port, protocol, IPv6 address, lease seconds, opened time). Parsing is
 * all-or-nothing: an oversized text, a bad line or one line too many clears the list and names the
 * line. FormatKeptPinholes writes the same layout, one '\n'-ended line per pinhole. Empty text
 * parses to no pinholes.
 */
#include "upnp/kept_pinholes.h"

#include <arpa/inet.h>

#include "foundation/text_catalogue.h"

namespace {

constexpr int kFields = 6;
constexpr int64_t kMaxTime = 253402300799;  // 9999-12-31 23:59:59 UTC

// The whole field as a decimal number of at most digits digits in [low, high].
bool ReadNumber(const std::string& field, size_t digits, int64_t low, int64_t high,
                int64_t* value) {
    // The digit cap keeps stoll within int64_t, at 12 digits at most. Rejecting empty fields and
    // non-digits avoids its exceptions and refuses signs and spaces.
    if (field.empty() || field.size() > digits) return false;
    if (field.find_first_not_of("0123456789") != std::string::npos) return false;
    *value = std::stoll(field);
    return *value >= low && *value <= high;
}

bool IsIpv6(const std::string& text) {
    in6_addr address{};
    // INET6_ADDRSTRLEN counts the terminator, so longer text is refused before inet_pton sees it.
    return text.size() < INET6_ADDRSTRLEN && inet_pton(AF_INET6, text.c_str(), &address) == 1;
}

// n tabs give n+1 fields: an empty line gives one empty field, and a trailing tab an empty last
// field.
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

bool ParseLine(const std::string& line, KeptPinhole* pinhole) {
    std::vector<std::string> fields = SplitTabs(line);
    if (fields.size() != kFields) return false;
    int64_t id = 0, port = 0, lease = 0;
    if (!ReadNumber(fields[0], 5, 0, 65535, &id)) return false;
    if (!ReadNumber(fields[1], 5, 1, 65535, &port)) return false;
    if (fields[2] != "TCP" && fields[2] != "UDP") return false;
    if (!IsIpv6(fields[3])) return false;
    if (!ReadNumber(fields[4], 5, 1, 86400, &lease)) return false;
    if (!ReadNumber(fields[5], 12, 0, kMaxTime, &pinhole->opened)) return false;
    // The id is kept as its own text, so leading zeros such as "00012" survive a round trip.
    pinhole->uniqueId = fields[0];
    pinhole->port = static_cast<int>(port);
    pinhole->protocol = fields[2];
    pinhole->address = fields[3];
    pinhole->lease = static_cast<int>(lease);
    return true;
}

std::string BadLine(size_t number) {
    return Tr("IPv6ピンホールの記録ファイルが壊れています（") + std::to_string(number) +
           Tr("行目）");
}

}  // namespace

bool ParseKeptPinholes(const std::string& text, std::vector<KeptPinhole>* pinholes,
                       std::string* error) {
    pinholes->clear();
    if (text.size() > kMaxKeptPinholesBytes) {
        *error = Tr("IPv6ピンホールの記録ファイルが大きすぎます");
        return false;
    }
    size_t start = 0, number = 0;
    // A final '\n' moves start to text.size() and ends the loop, so it adds no empty line. A blank
    // line elsewhere, or a '\r' before '\n', fails as a bad line.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        ++number;
        KeptPinhole pinhole;
        // The count is checked before parsing, so the first line past kMaxKeptPinholes is reported
        // by its number.
        if (pinholes->size() >= kMaxKeptPinholes ||
            !ParseLine(text.substr(start, end - start), &pinhole)) {
            pinholes->clear();
            *error = BadLine(number);
            return false;
        }
        pinholes->push_back(pinhole);
        start = end + 1;
    }
    return true;
}

std::string FormatKeptPinholes(const std::vector<KeptPinhole>& pinholes) {
    std::string text;
    for (const KeptPinhole& p : pinholes) {
        text += p.uniqueId + '\t' + std::to_string(p.port) + '\t' + p.protocol + '\t' + p.address +
                '\t' + std::to_string(p.lease) + '\t' + std::to_string(p.opened) + '\n';
    }
    return text;
}
