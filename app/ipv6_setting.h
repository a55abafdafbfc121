// The setting 設定/IPv6: whether the commands also open their ports for
// this computer's global IPv6 address.
#pragma once

#include <string>

constexpr char kIpv6SettingKey[] = "//ini/設定/IPv6";

enum class Ipv6Setting { kOff, kOn, kInvalid };
// The setting: "on" or "off"; empty means renewedByDefault ? on : off
// (on only for runs that keep their pinholes renewed).
Ipv6Setting ReadIpv6Setting(bool renewedByDefault);
// The message for an invalid setting, naming its value.
std::string Ipv6SettingInvalid();
