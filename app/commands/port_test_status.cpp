/*
 * Builds the port-open test status line from the stored SetupTest verdict, after checking that the
 * stored LAN and WAN addresses still match the current network. It then adds the stored IPv6
 * verdict when its address matches the one the test would use now. Everything is read from
 * glb_Settings and glb_LineVerdict; nothing here writes them.
 */
#include "app/commands/port_test_status.h"

#include "app/commands/port_test_families.h"
#include "app/settings_keys.h"
#include "foundation/settings.h"
#include "foundation/text_catalogue.h"
#include "porttest/port_open_check.h"

namespace {

// The failure, with the cause the last test in this process found.
std::string FailedText() {
    std::string text = Tr("×ポート開放テストに失敗。");
    // An empty cause name leaves the failure text bare, without the cause or its line word.
    std::string cause = LineVerdictName(glb_LineVerdict);
    if (cause.empty()) return text;
    return text + Tr("原因の推定: ") + cause + " (" + LineWord(glb_LineVerdict.kind) + ")";
}

// The LAN address must always match, but the WAN address is compared only when known, so
// wanAddress "" passes on the LAN match alone.
bool MadeForThisNetwork(const std::string& wanAddress, const std::string& lanAddress) {
    if (lanAddress != glb_Settings.Get(key::kSetupTestLan)) return false;
    return wanAddress.empty() || wanAddress == glb_Settings.Get(key::kSetupTestWan);
}

// The IPv6 verdict, when one is stored for address.
std::string Ipv6Text(const std::string& address) {
    // An empty current address never matches, so an IPv6 verdict shows only for a real address; a
    // stored value other than 1 or -1 adds nothing.
    if (address.empty() || address != glb_Settings.Get(kSetupTestIpv6AddressKey)) return "";
    switch (glb_Settings.GetInt(kSetupTestIpv6Key)) {
        case 1:
            return Tr("（IPv6では成功）");
        case -1:
            return Tr("（IPv6では失敗）");
    }
    return "";
}

std::string Ipv4Text(const std::string& wanAddress, const std::string& lanAddress) {
    int verdict = glb_Settings.GetInt(key::kSetupTest);
    // Only a real verdict (1 or -1) can go stale; 0, 9 and unknown values are shown whatever the
    // network.
    if ((verdict == 1 || verdict == -1) && !MadeForThisNetwork(wanAddress, lanAddress)) {
        return Tr("？ネットワークが変わったため、ポート開放テストの結果は使えません");
    }
    switch (verdict) {
        case 0:
        case 9:
            return Tr("？ポート開放テストが行われていません");
        case 1:
            return Tr("◎ポート開放テストに成功しています");
        case -1:
            return FailedText();
    }
    return Tr("？？？？");
}

}  // namespace

std::string PortTestStatusText(const std::string& wanAddress, const std::string& lanAddress,
                               const std::string& ipv6Address) {
    std::string text = Ipv4Text(wanAddress, lanAddress);
    int verdict = glb_Settings.GetInt(key::kSetupTest);
    // Same check as in Ipv4Text, so the IPv6 suffix never follows the "not run", "network changed"
    // or "？？？？" lines.
    if ((verdict == 1 || verdict == -1) && MadeForThisNetwork(wanAddress, lanAddress)) {
        text += Ipv6Text(ipv6Address);
    }
    return text;
}

std::string PortTestStatusText(const std::string& wanAddress, const std::string& lanAddress) {
    return PortTestStatusText(wanAddress, lanAddress, PortTestIpv6Plan().address);
}
