/*
 * Decides whether the port test also checks IPv6, based on the IPv6 setting and the computer's
 * chosen IPv6 address. PortTestIpv6Plan looks up an address only when the setting is not off.
 */
#include "app/commands/port_test_families.h"
#include "app/ipv6_setting.h"

#include "net/own_ipv6_address.h"

Ipv6TestPlan PlanIpv6Test(Ipv6Setting setting, const ChosenIpv6& chosen) {
    Ipv6TestPlan plan;
    // A default-constructed plan means no IPv6 test.
    if (setting == Ipv6Setting::kOff) return plan;
    if (setting == Ipv6Setting::kInvalid) {
        plan.kind = Ipv6TestPlan::kCannotTest;
        plan.reason = Ipv6SettingInvalid();
    } else if (!chosen.Usable()) {
        // Having no global address at all means IPv6 is not offered; any other unusable address is
        // a failure, with the address's problem as the reason.
        bool none = chosen.found == platform::Ipv6AddressFound::kNoGlobal;
        plan.kind = none ? Ipv6TestPlan::kNotOffered : Ipv6TestPlan::kCannotTest;
        plan.reason = chosen.problem;
    } else {
        plan.kind = Ipv6TestPlan::kTest;
        plan.address = chosen.address;
    }
    return plan;
}

Ipv6TestPlan PortTestIpv6Plan() {
    Ipv6Setting setting = ReadIpv6Setting(false);
    // With IPv6 off, no address lookup is done.
    if (setting == Ipv6Setting::kOff) return Ipv6TestPlan();
    return PlanIpv6Test(setting, ChooseSettingsIpv6());
}
