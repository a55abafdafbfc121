// The file of pinholes earlier versions kept in the settings folder, one
// line per pinhole (the store of openings reads it in once):
//   UniqueID <tab> port <tab> TCP|UDP <tab> IPv6 address <tab> lease s <tab> opened (Unix time)
// The file is read strictly: anyone may have written it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct KeptPinhole {
    std::string uniqueId;  // 1 to 5 digits, as the router gave it
    int port = 0;          // 1..65535
    std::string protocol;  // "TCP" or "UDP"
    std::string address;   // the IPv6 address opened
    int lease = 0;         // 1..86400 s
    int64_t opened = 0;    // when it was added or last renewed, Unix time

    int64_t Lapses() const { return opened + lease; }
};

// The file's name in the settings folder.
constexpr char kKeptPinholesFile[] = "sluice-pinholes.txt";
// At most this many pinholes are kept, and the file is at most this long.
constexpr size_t kMaxKeptPinholes = 256;
constexpr size_t kMaxKeptPinholesBytes = 64 * 1024;

// Reads the file's text. False on the first bad line (error names it, in
// Japanese); pinholes then holds nothing.
bool ParseKeptPinholes(const std::string& text, std::vector<KeptPinhole>* pinholes,
                       std::string* error);
std::string FormatKeptPinholes(const std::vector<KeptPinhole>& pinholes);
