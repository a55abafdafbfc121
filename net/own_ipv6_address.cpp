/*
 * Turns the platform's choice of this computer's IPv6 address into a ChosenIpv6 with user text for
 * each way the choice can fail; the settings value names an address to require, and an empty one
 * leaves the platform to pick the global one.
 */
#include "net/own_ipv6_address.h"

#include "foundation/settings.h"
#include "foundation/text_catalogue.h"

ChosenIpv6 ChooseIpv6For(const std::string& named) {
    platform::Ipv6AddressChoice choice = platform::OwnIpv6Address(named);
    ChosenIpv6 chosen{choice.found, choice.address, std::string()};
    switch (choice.found) {
        case platform::Ipv6AddressFound::kChosen:
            break;
        case platform::Ipv6AddressFound::kNoGlobal:
            chosen.problem = Tr("このコンピューターにはグローバルIPv6アドレスがありません");
            break;
        case platform::Ipv6AddressFound::kNamedNotHeld:
            chosen.problem = Tr("IPv6アドレスがこのコンピューターにありません: ") + named;
            break;
    }
    return chosen;
}

ChosenIpv6 ChooseSettingsIpv6() {
    return ChooseIpv6For(glb_Settings.Get(kIpv6AddressKey));
}

bool HoldsGlobalIpv6Address() {
    ChosenIpv6 chosen = ChooseSettingsIpv6();
    // Usable is not enough here: a named address can be held and chosen without being global, so
    // the address itself is checked too.
    return chosen.Usable() && platform::IsGlobalIpv6(chosen.address);
}
