// The IPv6 address of this computer that pinholes, PCP requests, the IPv6
// port test and the line verdict all name: 設定/IPv6Address when it is set,
// else the stable global address on the default IPv6 route's interface.
#pragma once

#include <string>

#include "platform/ipv6_address.h"

// Names the address to use instead of the chosen global one.
constexpr char kIpv6AddressKey[] = "//ini/設定/IPv6Address";

struct ChosenIpv6 {
    platform::Ipv6AddressFound found = platform::Ipv6AddressFound::kNoGlobal;
    std::string address;  // the one to use (kChosen), or the named one not held
    std::string problem;  // the user text when there is none to use, else ""
    bool Usable() const { return found == platform::Ipv6AddressFound::kChosen; }
};

// The address for named ("" for the chosen global one).
ChosenIpv6 ChooseIpv6For(const std::string& named);
// The address for the settings' 設定/IPv6Address.
ChosenIpv6 ChooseSettingsIpv6();

// Whether the address the settings lead to is a global one (2000::/3).
bool HoldsGlobalIpv6Address();
