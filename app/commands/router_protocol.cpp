#include "app/commands/router_protocol.h"

#include "app/app_ui.h"
#include "app/main_ui.h"
#include "foundation/settings.h"
#include "foundation/text_catalogue.h"

namespace {

// The status line while the gateway is asked to open ports, as the UPnP
// open shows its own progress.
void ShowGatewayProgress(const std::string& ports, const std::string& protocol) {
    if (!glb_MainUi) return;
    glb_MainUi->SetStatusLine(ports + "(" + protocol + ") Open... " +
                              Tr("PCP/NAT-PMPでゲートウェイに問い合わせています"));
}

}  // namespace

portmap::WayChoice ChosenRouterProtocol() {
    return portmap::ReadWayChoice(glb_Settings.Get(key::kRouterProtocol));
}

portmap::CommandRoute SettingsRoute() {
    return portmap::CommandRoute{ChosenRouterProtocol(), ShowGatewayProgress};
}
