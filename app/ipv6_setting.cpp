/*
 * Reads 設定/IPv6 as on, off or invalid, with empty taking the caller's default, and builds the
 * message for an invalid value.
 */
#include "app/ipv6_setting.h"

#include "foundation/settings.h"
#include "foundation/text_catalogue.h"

Ipv6Setting ReadIpv6Setting(bool renewedByDefault) {
    std::string value = glb_Settings.Get(kIpv6SettingKey);
    if (value.empty()) return renewedByDefault ? Ipv6Setting::kOn : Ipv6Setting::kOff;
    // The match is exact and case-sensitive, so "On" gives kInvalid.
    if (value == "on") return Ipv6Setting::kOn;
    if (value == "off") return Ipv6Setting::kOff;
    return Ipv6Setting::kInvalid;
}

std::string Ipv6SettingInvalid() {
    return std::string(Tr("設定/IPv6の値が無効です（onかoffを指定してください）: ")) +
           glb_Settings.Get(kIpv6SettingKey);
}
