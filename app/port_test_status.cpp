#include "app/port_test_status.h"

#include "app/settings_keys.h"
#include "foundation/settings.h"
#include "foundation/text_catalogue.h"
#include "porttest/port_open_check.h"

namespace {

// The failure, with the cause the last test in this process found.
std::string FailedText() {
    std::string text = "×ポート開放テストに失敗。";
    std::string cause = LineVerdictName(glb_LineVerdict);
    if (cause.empty()) return text;
    return text + Tr("原因の推定: ") + cause + " (" + LineWord(glb_LineVerdict.kind) + ")";
}

}  // namespace

std::string PortTestStatusText() {
    switch (glb_Settings.GetInt(key::kSetupTest)) {
        case 0:
        case 9:
            return "？ポート開放テストが行われていません";
        case 1:
            return "◎ポート開放テストに成功しています";
        case -1:
            return FailedText();
    }
    return "？？？？";
}
