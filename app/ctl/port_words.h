// The values sluicectl takes on its command line, each read once where it
// enters and checked strictly: a port list with its protocols, the lease,
// the list count, the LAN port and the LAN address. Nothing that fails here
// ever reaches the router.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "foundation/port_list.h"

// One port mapping asked for: an external port and "TCP" or "UDP".
struct PortProtocol {
    int port = 0;
    std::string protocol;
    bool operator==(const PortProtocol& other) const {
        return port == other.port && protocol == other.protocol;
    }
};

// The mappings of the PORTS words ("8000", "8000-8009", "8000,9000", read
// strictly by the shared port-list grammar, each optionally followed by
// "/tcp", "/udp" or "/tcp,udp"; without a protocol both), in the order
// written, TCP before UDP. On a bad word, a repeated mapping or more than
// kPortsPerCommand (a port for both protocols counting twice), returns
// nothing and error names the word (CP932).
std::optional<std::vector<PortProtocol>> ParsePortWords(const std::vector<std::string>& words,
                                                        std::string* error);

// A decimal number of plain digits between low and high; nothing otherwise.
std::optional<int> ParseNumber(const std::string& text, int low, int high);

// The lease in seconds: 0 (until deleted) or 120 to 604800.
std::optional<int> ParseLease(const std::string& text);

// Where the mappings point: a fixed IPv4 address, one of the address modes 1
// to 3 of the main window (auto1 to auto3), or the address this computer
// reaches the router from (auto, as without --to).
constexpr int kLanTargetFixed = -1;
constexpr int kLanTargetTowardRouter = 0;
struct LanTarget {
    int mode = kLanTargetFixed;  // 1-3, kLanTargetTowardRouter or kLanTargetFixed
    std::string address;         // dotted IPv4 when the mode is kLanTargetFixed
};
std::optional<LanTarget> ParseLanTarget(const std::string& text);
