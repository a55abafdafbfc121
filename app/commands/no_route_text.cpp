/*
 * Builds the message for a computer with no route to a router. When no adapter has a usable
 * gateway, it says so and lists each adapter's interface, address and gateway state; otherwise it
 * returns "".
 */
#include "app/commands/no_route_text.h"

#include "app/adapter_scan.h"
#include "foundation/text_catalogue.h"

namespace {

std::string AdapterState(const platform::AdapterAddress& adapter) {
    std::string state = adapter.interfaceName + " " + adapter.address;
    if (adapter.gateway.empty()) return state + Tr("(ゲートウェイなし)");
    // A gateway that is present but unusable, such as one starting with "0", is named so the user
    // can see it.
    return state + FillIn(Tr("(使えないゲートウェイ %s)"), adapter.gateway);
}

std::string InterfaceStateLine(const std::vector<platform::AdapterAddress>& adapters) {
    // An empty list gets its own line, pointing at the cable, Wi-Fi or DHCP.
    if (adapters.empty()) {
        return Tr("IPv4アドレスを持つ動作中のネットワークインターフェースがありません"
                  "（ケーブル、Wi-Fi、DHCPを確認してください）\r\n");
    }
    std::string states;
    for (const platform::AdapterAddress& adapter : adapters) {
        if (!states.empty()) states += ", ";
        states += AdapterState(adapter);
    }
    return FillIn(Tr("動作中のインターフェース: %s\r\n"), states) +
           Tr("ネットワークの設定かDHCPでデフォルトゲートウェイが設定されているか"
              "確認してください\r\n");
}

}  // namespace

std::string NoRouteText(const std::vector<platform::AdapterAddress>& adapters) {
    for (const platform::AdapterAddress& adapter : adapters) {
        // One usable gateway is enough to return "", and RouterNotFoundText then falls back to its
        // usual router checks.
        if (HasUsableGateway(adapter)) return std::string();
    }
    return std::string(Tr("ルーターが見つかりません（下記を確認してください）\r\n")) +
           Tr("このコンピューターにはルーターへの経路（デフォルトゲートウェイ）がありません\r\n") +
           InterfaceStateLine(adapters);
}
