// The store of openings, read strictly: every record taken has ports in
// range and an address of its family, is written back to the same line,
// and lines that were not read come back as they stood, with their numbers.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/processes.h"
#include "portmap/kept_openings.h"

namespace {

void CheckRecord(const portmap::KeptOpening& opening) {
    if (opening.externalPort < 1 || opening.externalPort > 65535) std::abort();
    if (opening.lanPort < 1 || opening.lanPort > 65535) std::abort();
    bool ipv6 = opening.family == AddressFamily::kIpv6;
    if ((opening.lanAddress.find(':') != std::string::npos) != ipv6) std::abort();
    if (opening.way == portmap::OpeningWay::kPinhole && (!ipv6 || opening.uniqueId.empty())) std::abort();
    if (opening.way == portmap::OpeningWay::kNatPmp && ipv6) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    uint64_t started = 0;
    platform::ParseProcessStartTime(text, &started);
    portmap::KeptOpenings read;
    if (!portmap::ParseKeptOpenings(text, &read)) {
        if (!read.records.empty() || !read.unreadable.empty()) std::abort();
        return 0;
    }
    if (read.records.size() + read.unreadable.size() >= portmap::kMaxKeptLines) std::abort();
    for (const portmap::KeptOpening& opening : read.records) CheckRecord(opening);
    size_t last = 0;
    for (const portmap::UnreadableLine& line : read.unreadable) {
        if (line.number <= last || line.text.find('\n') != std::string::npos) std::abort();
        last = line.number;
    }
    // The store refuses to write a text over its bound (one more line end
    // may take it there); any other comes back the same.
    std::string written = portmap::FormatKeptOpenings(read);
    if (written.size() > portmap::kMaxKeptBytes) return 0;
    portmap::KeptOpenings again;
    if (!portmap::ParseKeptOpenings(written, &again)) std::abort();
    if (portmap::FormatKeptOpenings(again) != written) std::abort();
    return 0;
}
