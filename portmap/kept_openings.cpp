/*
 * Reads and writes the openings store as text. The text has a fixed first line, then one
 * tab-separated line of eleven fields per opening. Parsing is strict field by field, and a line
 * that fails is kept verbatim as unreadable with its line number, so FormatKeptOpenings writes it
 * back after the records instead of losing it. FormatKeptOpening writes each field in the form its
 * reader accepts, with "-" standing for an empty gateway, an empty holder and a keeper's id. This
 * lets a loaded store be rewritten without change to its readable records.
 */
#include "portmap/kept_openings.h"

#include <arpa/inet.h>

namespace portmap {

namespace {

constexpr char kFirstLine[] = "Sluice openings 1";
constexpr size_t kFields = 11;
constexpr char kNone[] = "-";
constexpr int64_t kMaxTime = INT64_C(253402300799);  // 9999-12-31 23:59:59 UTC
// The kernel's largest process id (PID_MAX_LIMIT).
constexpr int64_t kMaxPid = 4194304;
// An interface name as the kernel allows it (IFNAMSIZ less its end).
constexpr size_t kMaxZone = 15;

struct WayText {
    OpeningWay way;
    const char* name;
};
constexpr WayText kWays[] = {{OpeningWay::kPinhole, "UPnP-pinhole"},
                             {OpeningWay::kPcp, "PCP"},
                             {OpeningWay::kNatPmp, "NAT-PMP"},
                             {OpeningWay::kKeeper, "keeper"}};

// Each tab starts a new field, so "a\tb\t" gives three fields, the last one empty; a record needs
// exactly ten tabs.
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    return fields;
}

// Decimal digits only, at most digits of them, within low..high.
bool ReadNumber(const std::string& text, size_t digits, int64_t low, int64_t high, int64_t* value) {
    // The digit limit is checked before std::stoll. With at most 18 digits the value fits int64_t,
    // and no sign, space or prefix gets through.
    if (text.empty() || text.size() > digits) return false;
    if (text.find_first_not_of("0123456789") != std::string::npos) return false;
    *value = std::stoll(text);
    return *value >= low && *value <= high;
}

bool ReadPort(const std::string& text, int* port) {
    int64_t value = 0;
    if (!ReadNumber(text, 5, 1, 65535, &value)) return false;
    *port = static_cast<int>(value);
    return true;
}

bool ReadWay(const std::string& text, OpeningWay* way) {
    for (const WayText& known : kWays) {
        if (text == known.name) {
            *way = known.way;
            return true;
        }
    }
    return false;
}

bool ReadFamily(const std::string& text, AddressFamily* family) {
    for (AddressFamily known : {AddressFamily::kIpv4, AddressFamily::kIpv6}) {
        if (text == AddressFamilyName(known)) {
            *family = known;
            return true;
        }
    }
    return false;
}

bool ReadProtocol(const std::string& text, IpProtocol* protocol) {
    std::optional<IpProtocol> read = ParseIpProtocol(text);
    // The text must match the canonical name exactly, so a spelling that ParseIpProtocol accepts
    // but that differs from IpProtocolName is refused.
    if (!read || text != IpProtocolName(*read)) return false;
    *protocol = *read;
    return true;
}

bool IsAddress(const std::string& text, AddressFamily family) {
    // The buffer is sized for in6_addr, so it holds either family. The length check refuses any
    // text too long to be an IPv6 address string before inet_pton sees it.
    unsigned char bytes[sizeof(in6_addr)];
    if (text.size() >= INET6_ADDRSTRLEN) return false;
    int af = family == AddressFamily::kIpv6 ? AF_INET6 : AF_INET;
    return inet_pton(af, text.c_str(), bytes) == 1;
}

bool ZoneCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

// "-", or an address of the family; an IPv6 one may carry its interface's zone.
bool ReadGateway(const std::string& text, AddressFamily family, std::string* gateway) {
    gateway->clear();
    if (text == kNone) return true;
    // For "fe80::1%eth0", the zone "eth0" is checked, inet_pton checks "fe80::1", and the whole
    // text is kept. Without a percent sign, substr(0, npos) is the whole text. A zone on an IPv4
    // gateway is refused.
    size_t percent = text.find('%');
    if (percent != std::string::npos) {
        std::string zone = text.substr(percent + 1);
        if (family != AddressFamily::kIpv6 || zone.empty() || zone.size() > kMaxZone) return false;
        for (char c : zone) {
            if (!ZoneCharacter(c)) return false;
        }
    }
    if (!IsAddress(text.substr(0, percent), family)) return false;
    *gateway = text;
    return true;
}

// A pinhole's UniqueID, or a mapping's nonce.
bool ReadId(const std::string& text, KeptOpening* opening) {
    int64_t id = 0;
    // The id column depends on the way already read: a keeper must have "-", PCP and NAT-PMP carry
    // a nonce, and a pinhole carries up to five digits in 0..65535, kept as the text written.
    if (opening->way == OpeningWay::kKeeper) return text == kNone;
    if (opening->way != OpeningWay::kPinhole) return pcp::ReadNonce(text, &opening->nonce);
    if (!ReadNumber(text, 5, 0, 65535, &id)) return false;
    opening->uniqueId = text;
    return true;
}

bool ReadHolder(const std::string& text, Holder* holder) {
    *holder = Holder();
    if (text == kNone) return true;
    size_t slash = text.find('/');
    int64_t pid = 0, started = 0;
    // The holder is written as "pid/started", for example "1234/98765". The pid must be 1..kMaxPid
    // in at most 7 digits, and started must be 0 or more in at most 18 digits.
    if (slash == std::string::npos || !ReadNumber(text.substr(0, slash), 7, 1, kMaxPid, &pid) ||
        !ReadNumber(text.substr(slash + 1), 18, 0, INT64_MAX, &started))
        return false;
    holder->pid = static_cast<int>(pid);
    holder->started = static_cast<uint64_t>(started);
    return true;
}

// The way and the family go together: a pinhole is IPv6, NAT-PMP IPv4.
bool WayFitsFamily(OpeningWay way, AddressFamily family) {
    if (way == OpeningWay::kPinhole) return family == AddressFamily::kIpv6;
    // PCP and keeper records may be either family.
    return way != OpeningWay::kNatPmp || family == AddressFamily::kIpv4;
}

std::string OrNone(const std::string& text) {
    return text.empty() ? std::string(kNone) : text;
}

std::string HolderText(const Holder& holder) {
    if (holder.Empty()) return kNone;
    return std::to_string(holder.pid) + "/" + std::to_string(holder.started);
}

}  // namespace

const char* OpeningWayName(OpeningWay way) {
    for (const WayText& known : kWays) {
        if (known.way == way) return known.name;
    }
    // A way not in kWays gives an empty name, which ReadWay would then refuse.
    return "";
}

bool ParseKeptOpening(const std::string& line, KeptOpening* opening) {
    std::vector<std::string> f = SplitTabs(line);
    if (f.size() != kFields) return false;
    *opening = KeptOpening();
    opening->lanAddress = f[4];
    int64_t lease = 0;
    // The order of the && chain matters. ReadWay must run before ReadId and WayFitsFamily, and
    // ReadFamily before IsAddress and ReadGateway. Short-circuiting stops at the first bad field.
    bool ok = ReadWay(f[0], &opening->way) && ReadFamily(f[1], &opening->family) &&
              WayFitsFamily(opening->way, opening->family) &&
              ReadProtocol(f[2], &opening->protocol) && ReadPort(f[3], &opening->externalPort) &&
              IsAddress(f[4], opening->family) && ReadPort(f[5], &opening->lanPort) &&
              ReadId(f[6], opening) && ReadNumber(f[7], 10, 0, UINT32_MAX, &lease) &&
              ReadNumber(f[8], 12, 0, kMaxTime, &opening->made) &&
              ReadGateway(f[9], opening->family, &opening->gateway) &&
              ReadHolder(f[10], &opening->holder);
    // On failure, the lease is 0 unless its field was reached, and the caller is expected to
    // discard the record.
    opening->lease = static_cast<uint32_t>(lease);
    return ok;
}

std::string FormatKeptOpening(const KeptOpening& o) {
    std::string id = o.way == OpeningWay::kPinhole  ? o.uniqueId
                     : o.way == OpeningWay::kKeeper ? std::string(kNone)
                                                    : pcp::NonceText(o.nonce);
    return std::string(OpeningWayName(o.way)) + '\t' + AddressFamilyName(o.family) + '\t' +
           IpProtocolName(o.protocol) + '\t' + std::to_string(o.externalPort) + '\t' +
           o.lanAddress + '\t' + std::to_string(o.lanPort) + '\t' + id + '\t' +
           std::to_string(o.lease) + '\t' + std::to_string(o.made) + '\t' + OrNone(o.gateway) +
           '\t' + HolderText(o.holder);
}

std::string FormatKeptOpenings(const KeptOpenings& openings) {
    std::string text = std::string(kFirstLine) + "\n";
    for (const KeptOpening& opening : openings.records) text += FormatKeptOpening(opening) + "\n";
    for (const UnreadableLine& line : openings.unreadable) text += line.text + "\n";
    return text;
}

bool ParseKeptOpenings(const std::string& text, KeptOpenings* openings) {
    *openings = KeptOpenings();
    // Empty text is an empty store and is not an error.
    if (text.empty()) return true;
    size_t end = text.find('\n');
    // compare requires the first line to equal kFirstLine exactly, with nothing more before the
    // newline.
    if (text.size() > kMaxKeptBytes || end == std::string::npos ||
        text.compare(0, end, kFirstLine) != 0)
        return false;
    size_t number = 1;
    for (size_t start = end + 1; start < text.size(); start = end + 1) {
        end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // Blank lines are skipped but still counted, so an unreadable line's number matches its
        // line in the file; the first line is number 1.
        ++number;
        if (line.empty()) continue;
        // The +1 counts the first line. Going past kMaxKeptLines clears everything read so far and
        // fails the whole parse, so no partial store is returned.
        if (openings->records.size() + openings->unreadable.size() + 1 >= kMaxKeptLines) {
            *openings = KeptOpenings();
            return false;
        }
        KeptOpening opening;
        if (ParseKeptOpening(line, &opening))
            openings->records.push_back(opening);
        else
            openings->unreadable.push_back({number, line});
    }
    return true;
}

}  // namespace portmap
