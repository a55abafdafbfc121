/*
 * Builds the status text for the port-open test from SetupTest. A recorded pass or failure is
 * shown only when the LAN address matches the one recorded and the WAN address is empty or matches
 * too. Otherwise the result counts as belonging to another network.
 */
#include "app/port_test_status.h"

#include "app/settings_keys.h"
#include "foundation/settings.h"
#include "foundation/text_catalogue.h"
#include "porttest/port_open_check.h"

namespace {

// The failure, with the cause the last test in this process found.
std::string FailedText() {
    std::string text = Tr("×ポート開放テストに失敗。");
    std::string cause = LineVerdictName(glb_LineVerdict);
    if (cause.empty()) return text;
    // Produces the failure text, then "cause estimate: " with the verdict name and, in
    // parentheses, its kind word.
    return text + Tr("原因の推定: ") + cause + " (" + LineWord(glb_LineVerdict.kind) + ")";
}

}  // namespace

namespace {

bool MadeForThisNetwork(const std::string& wanAddress, const std::string& lanAddress) {
    if (lanAddress != glb_Settings.Get(key::kSetupTestLan)) return false;
    // An empty WAN address passes, so an unknown WAN address does not void the result.
    return wanAddress.empty() || wanAddress == glb_Settings.Get(key::kSetupTestWan);
}

}  // namespace

std::string PortTestStatusText(const std::string& wanAddress, const std::string& lanAddress) {
    int verdict = glb_Settings.GetInt(key::kSetupTest);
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
    // Any value other than 0, 9, 1 or -1.
    return Tr("？？？？");
}
