/*
 * Splits an absolute http URL for a request. SplitHttpUrl resets parts, checks the scheme without
 * regard to case and checks every byte, drops any fragment, hands the authority to SplitAuthority
 * (or SplitBracketed for an IPv6 literal) and keeps the rest as the target. The port stays 80
 * unless a valid one is given, and the Host value names the port only when it is not 80.
 */
#include "net/http_url.h"

#include "foundation/mbs.h"

namespace {

constexpr char kScheme[] = "http://";
constexpr size_t kSchemeLength = sizeof kScheme - 1;

bool FitsRequestLine(const std::string& url) {
    for (unsigned char c : url) {
        if (c <= 0x20 || c >= 0x7F) return false;
    }
    return true;
}

bool ReadPortText(const std::string& text, int* port) {
    // Five digits at most keep value below 100000, so it cannot overflow before the 1-65535 check.
    if (text.empty() || text.size() > 5) return false;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    *port = value;
    return value >= 1 && value <= 65535;
}

// "[v6]" or "[v6]:port"; the zone's "%25" becomes "%".
bool SplitBracketed(const std::string& authority, HttpUrlParts* parts) {
    size_t close = authority.find(']');
    // close is at least 1 since the authority starts with '['; a close of 1 is the empty "[]".
    if (close == std::string::npos || close < 2) return false;
    std::string rest = authority.substr(close + 1);
    if (!rest.empty() && (rest[0] != ':' || !ReadPortText(rest.substr(1), &parts->port)))
        return false;
    std::string address = authority.substr(1, close - 1);
    // Example: "[fe80::1%25eth0]:8080" gives host "fe80::1%eth0" and Host "[fe80::1]:8080"; the
    // zone is left out of the Host value.
    size_t zone = address.find("%25");
    if (address.find_first_not_of("0123456789abcdefABCDEF:.") < zone) return false;
    parts->host = zone == std::string::npos ? address : address.erase(zone + 1, 2);
    parts->ipv6Literal = true;
    std::string bare = "[" + address.substr(0, zone) + "]";
    parts->hostHeader = parts->port == 80 ? bare : bare + ":" + rest.substr(1);
    return true;
}

bool SplitAuthority(const std::string& authority, HttpUrlParts* parts) {
    if (authority.empty() || authority.find('@') != std::string::npos) return false;
    if (authority[0] == '[') return SplitBracketed(authority, parts);
    size_t colon = authority.find(':');
    parts->host = authority.substr(0, colon);
    if (parts->host.empty() || parts->host.find_first_of("[]") != std::string::npos) return false;
    if (colon != std::string::npos && !ReadPortText(authority.substr(colon + 1), &parts->port))
        return false;
    parts->hostHeader = parts->port == 80 ? parts->host : authority;
    return true;
}

}  // namespace

bool SplitHttpUrl(const std::string& url, HttpUrlParts* parts) {
    *parts = HttpUrlParts();
    if (url.size() < kSchemeLength || MbsLower(url.substr(0, kSchemeLength)) != kScheme)
        return false;
    if (!FitsRequestLine(url)) return false;
    // With no '#', find gives npos and substr takes the rest of the URL.
    std::string rest = url.substr(kSchemeLength, url.find('#') - kSchemeLength);
    size_t pathStart = rest.find_first_of("/?");
    if (!SplitAuthority(rest.substr(0, pathStart), parts)) return false;
    parts->target = pathStart == std::string::npos ? "/" : rest.substr(pathStart);
    if (parts->target[0] == '?') parts->target.insert(0, "/");
    return true;
}
