// What this computer opened at its routers and must be able to close again
// later, from any run: the IPv6 pinholes (by the UniqueID the router gave)
// and the PCP/NAT-PMP mappings (by the nonce they were made with; neither
// protocol can list a gateway's mappings). One file in the settings folder
// holds them, one opening per line after a first line naming the format,
// tab-separated:
//   way  family  protocol  external port  LAN address  LAN port  id
//   lease  time made  gateway  holder
// way is UPnP-pinhole, PCP, NAT-PMP or keeper (a keeping run's claim, id
// "-"); family IPv4 or IPv6; id a pinhole's UniqueID or a mapping's nonce
// (24 hex digits); lease in seconds; time made
// in seconds since 1970; gateway an address or "-"; holder "-" or
// "pid/start time" of the keeping run that holds the opening.
// A line that cannot be read is kept as it stands and written back, so a
// later fix by hand loses nothing; its number is said to the user.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/ip_protocol.h"
#include "pcp/packets.h"

namespace portmap {

// More lines than this, or a longer file, is neither read nor written.
constexpr size_t kMaxKeptLines = 1000;
constexpr size_t kMaxKeptBytes = 256 * 1024;

// kKeeper is no opening to close but a keeping run's claim on a port it
// keeps, whatever the way (portmap/keeper_claims.h); its id is "-".
enum class OpeningWay { kPinhole, kPcp, kNatPmp, kKeeper };

// "UPnP-pinhole", "PCP", "NAT-PMP" or "keeper".
const char* OpeningWayName(OpeningWay way);

// The keeping run that holds an opening; pid 0 for none (a one-shot open).
struct Holder {
    int pid = 0;
    uint64_t started = 0;  // the process's start time (platform::ProcessStartTime)

    bool Empty() const { return pid == 0; }
    bool operator==(const Holder& other) const {
        return pid == other.pid && started == other.started;
    }
};

struct KeptOpening {
    OpeningWay way = OpeningWay::kPcp;
    AddressFamily family = AddressFamily::kIpv4;
    IpProtocol protocol = IpProtocol::kTcp;
    int externalPort = 0;    // a pinhole's is its LAN port
    std::string lanAddress;  // dotted, or IPv6 text
    int lanPort = 0;
    std::string uniqueId;  // a pinhole's, 1 to 5 digits as the router gave it
    pcp::Nonce nonce{};    // a PCP/NAT-PMP mapping's
    uint32_t lease = 0;
    int64_t made = 0;
    std::string gateway;  // "" when not known; an IPv6 one may carry its zone
    Holder holder;

    int64_t Lapses() const { return made + static_cast<int64_t>(lease); }
};

struct UnreadableLine {
    size_t number = 0;  // in the file, counting from 1
    std::string text;
};

struct KeptOpenings {
    std::vector<KeptOpening> records;
    std::vector<UnreadableLine> unreadable;
};

// The file's text: the first line, the records, then the unreadable lines.
std::string FormatKeptOpenings(const KeptOpenings& openings);
// One record's line, without its end.
std::string FormatKeptOpening(const KeptOpening& opening);
// Reads one line; false when a field is out of place or out of range.
bool ParseKeptOpening(const std::string& line, KeptOpening* opening);
// Reads the file's text; empty lines are skipped. False (and nothing read)
// when the text is no such file at all: another first line, more lines or
// bytes than the bounds.
bool ParseKeptOpenings(const std::string& text, KeptOpenings* openings);

}  // namespace portmap
