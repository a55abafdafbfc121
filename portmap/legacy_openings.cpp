/*
 * Reads the two older kept-openings files into a KeptOpenings so that the store can take them
 * over. Each file has its own adder. The pinhole file is split into lines and each line is parsed
 * alone. The mappings file is parsed whole, and when its reader refuses it, every line is kept as
 * unreadable instead. Both adders go through AddRecord and AddUnreadable, which drop duplicates,
 * so reading the same old file into a store that already holds its records adds nothing.
 * ReadLegacyOpenings walks kLegacyFiles in order and stops at the first file that is there but
 * cannot be read.
 */
#include "portmap/legacy_openings.h"

#include "foundation/text_catalogue.h"
#include "pcp/kept_mappings.h"
#include "platform/files.h"
#include "platform/own_files.h"
#include "upnp/kept_pinholes.h"

namespace portmap {

namespace {

// Splits on '\n' and drops empty pieces, so "a\n\nb" gives two lines and a final newline adds
// none; a '\r' before a '\n' stays in its line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Records are compared by their formatted line, so two that differ only in fields the line does
// not carry count as one; each add scans every record already kept.
void AddRecord(KeptOpenings* openings, const KeptOpening& opening) {
    std::string line = FormatKeptOpening(opening);
    for (const KeptOpening& kept : openings->records) {
        if (FormatKeptOpening(kept) == line) return;
    }
    openings->records.push_back(opening);
}

void AddUnreadable(KeptOpenings* openings, const std::string& line) {
    for (const UnreadableLine& kept : openings->unreadable) {
        if (kept.text == line) return;
    }
    // Number 0 marks a line not yet placed in the file; the store numbers it once the file is
    // written.
    openings->unreadable.push_back({0, line});
}

KeptOpening FromPinhole(const KeptPinhole& pinhole) {
    KeptOpening opening;
    opening.way = OpeningWay::kPinhole;
    opening.family = AddressFamily::kIpv6;
    // A protocol text the pinhole reader accepted but ParseIpProtocol does not know becomes TCP.
    opening.protocol = ParseIpProtocol(pinhole.protocol).value_or(IpProtocol::kTcp);
    // A pinhole has one port, so it fills both the external and the LAN port; gateway stays empty,
    // meaning not known.
    opening.externalPort = pinhole.port;
    opening.lanAddress = pinhole.address;
    opening.lanPort = pinhole.port;
    opening.uniqueId = pinhole.uniqueId;
    opening.lease = static_cast<uint32_t>(pinhole.lease);
    opening.made = pinhole.opened;
    return opening;
}

KeptOpening FromMapping(const pcp::KeptMapping& mapping) {
    KeptOpening opening;
    // Any via other than kPcp is taken as NAT-PMP, any family other than kIpv6 as IPv4, and any
    // protocol other than kTcp as UDP.
    opening.way = mapping.via == pcp::Via::kPcp ? OpeningWay::kPcp : OpeningWay::kNatPmp;
    opening.family =
        mapping.family == pcp::Family::kIpv6 ? AddressFamily::kIpv6 : AddressFamily::kIpv4;
    opening.protocol =
        mapping.protocol == pcp::Protocol::kTcp ? IpProtocol::kTcp : IpProtocol::kUdp;
    opening.externalPort = mapping.externalPort;
    opening.lanAddress = mapping.lanAddress;
    opening.lanPort = mapping.lanPort;
    opening.nonce = mapping.nonce;
    opening.lease = mapping.lifetime;
    opening.made = mapping.madeTime;
    opening.gateway = mapping.gateway;
    return opening;
}

// The pinholes' reader refuses a whole file for one bad line: each line is
// read on its own.
void AddPinholes(const std::string& text, KeptOpenings* openings) {
    for (const std::string& line : Lines(text)) {
        std::vector<KeptPinhole> pinholes;
        std::string error;
        // Each line gets its own line end so the reader sees a one-line file; it must yield
        // exactly one pinhole, or the line is kept unreadable.
        if (ParseKeptPinholes(line + "\n", &pinholes, &error) && pinholes.size() == 1)
            AddRecord(openings, FromPinhole(pinholes[0]));
        else
            AddUnreadable(openings, line);
    }
}

// A file the mappings' reader refuses whole (another first line, too many
// lines) is kept line by line, less a first line of its own format.
void AddMappings(const std::string& text, KeptOpenings* openings) {
    pcp::KeptFile file;
    // When the reader accepts the file, the lines it could not read are carried over as they
    // stand.
    if (pcp::ParseKeptMappings(text, &file)) {
        for (const pcp::KeptMapping& mapping : file.mappings)
            AddRecord(openings, FromMapping(mapping));
        for (const std::string& line : file.unreadable) AddUnreadable(openings, line);
        return;
    }
    std::vector<std::string> lines = Lines(text);
    // The last character of an empty file's text is dropped so that the header can be compared
    // with a split line, which has no line end.
    std::string header = pcp::FormatKeptMappings(pcp::KeptFile());
    header.pop_back();
    for (size_t i = 0; i < lines.size(); ++i) {
        // Only the first line may be skipped as the header; the same text further down is kept as
        // unreadable.
        if (i > 0 || lines[i] != header) AddUnreadable(openings, lines[i]);
    }
}

struct LegacyFile {
    const char* name;
    void (*add)(const std::string& text, KeptOpenings* openings);
};
// This order is the order of reading and the order in which present lists the paths.
constexpr LegacyFile kLegacyFiles[] = {{kKeptPinholesFile, AddPinholes},
                                       {pcp::kKeptMappingsFile, AddMappings}};

}  // namespace

bool LegacyFilesThere(const std::string& folder) {
    for (const LegacyFile& legacy : kLegacyFiles) {
        // The name is appended with no separator, so folder must end in '/'.
        if (platform::PathExists(folder + legacy.name)) return true;
    }
    return false;
}

bool ReadLegacyOpenings(const std::string& folder, KeptOpenings* openings,
                        std::vector<std::string>* present, std::string* error) {
    // Only present is cleared; openings keeps what the caller already read, and the old records
    // are added to it.
    present->clear();
    for (const LegacyFile& legacy : kLegacyFiles) {
        std::string path = folder + legacy.name;
        std::string text;
        platform::OwnFileRead read = platform::ReadOwnFile(path, kMaxKeptBytes, &text);
        // A missing file is no error and is not listed in present.
        if (read == platform::OwnFileRead::kMissing) continue;
        // Any other result ends the whole read, though openings may already hold the records of a
        // file read earlier in the loop.
        if (read != platform::OwnFileRead::kRead) {
            *error = Tr("開放の記録ファイルを読めません: ") + path;
            return false;
        }
        legacy.add(text, openings);
        present->push_back(path);
    }
    return true;
}

}  // namespace portmap
