/*
 * Decides whether the port-open test also checks IPv6, and over which address. A named address
 * must be held by this computer and takes priority. Otherwise the computer's global address is
 * used, and with neither the family counts as not offered.
 */
#include "app/port_test_families.h"

#include "foundation/settings.h"
#include "foundation/text_catalogue.h"
#include "platform/ipv6_address.h"

Ipv6TestPlan PlanIpv6Test(Ipv6Setting setting, const std::string& namedAddress, bool namedHeld,
                          const std::string& globalAddress) {
    Ipv6TestPlan plan;
    // Off returns the default-constructed plan.
    if (setting == Ipv6Setting::kOff) return plan;
    if (setting == Ipv6Setting::kInvalid) {
        plan.kind = Ipv6TestPlan::kCannotTest;
        plan.reason = Ipv6SettingInvalid();
    } else if (!namedAddress.empty() && !namedHeld) {
        plan.kind = Ipv6TestPlan::kCannotTest;
        plan.reason = Tr("IPv6アドレスがこのコンピューターにありません: ") + namedAddress;
    } else if (namedAddress.empty() && globalAddress.empty()) {
        plan.kind = Ipv6TestPlan::kNotOffered;
        plan.reason = Tr("このコンピューターにはグローバルIPv6アドレスがありません");
    } else {
        plan.kind = Ipv6TestPlan::kTest;
        plan.address = namedAddress.empty() ? globalAddress : namedAddress;
    }
    return plan;
}

Ipv6TestPlan PortTestIpv6Plan() {
    Ipv6Setting setting = ReadIpv6Setting(false);
    if (setting == Ipv6Setting::kOff) return Ipv6TestPlan();
    std::string named = glb_Settings.Get(kIpv6AddressKey);
    bool held = !named.empty() && !platform::InterfaceOfIpv6Address(named).empty();
    // The global address is looked up only when none is named.
    return PlanIpv6Test(setting, named, held, named.empty() ? platform::GlobalIpv6Address() : "");
}
