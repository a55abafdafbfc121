/*
 * Builds the keeping engine's user messages from a mapping request and a router result. Each fixed
 * Japanese phrase goes through Tr, and most builders attach a parenthesised detail of port, LAN
 * target and lease through JoinTexts. The failure texts then add the router's error code and text
 * through Reason. LeaseText, Target and Reason are shared helpers used only by the public builders
 * here.
 */
#include "keep/keep_texts.h"

#include "foundation/text_catalogue.h"

namespace keep {

namespace {

// ", リース=3600秒", or ", リース=無期限" for a permanent mapping; nothing
// when the router did not say.
std::string LeaseText(const portmap::MapResult& result) {
    // A negative grant means the router gave none. The lease phrase is split into the two
    // catalogue texts "リース=" and "秒" around the number.
    if (result.grantedLease < 0) return "";
    if (result.grantedLease == 0) return std::string(", ") + Tr("リース=無期限");
    return std::string(", ") + Tr("リース=") + std::to_string(result.grantedLease) + Tr("秒");
}

// "192.168.1.20:8000", or "[2001:db8::2]:8000" for an IPv6 address.
std::string Target(const portmap::MappingRequest& request) {
    // Any colon marks an IPv6 address, which is bracketed so its colons stay apart from the
    // port's.
    bool ipv6 = request.lanAddress.find(':') != std::string::npos;
    std::string address = ipv6 ? "[" + request.lanAddress + "]" : request.lanAddress;
    return address + ":" + std::to_string(request.lanPort);
}

// " エラー 402 説明" when the router gave a code or a text.
std::string Reason(const portmap::MapResult& result) {
    std::string reason;
    // An errorCode of 0 means no code. The code and the text are each optional and each prefixed
    // by a space, so the result is empty when both are absent.
    if (result.errorCode != 0)
        reason += " " + std::string(Tr("エラー")) + " " + std::to_string(result.errorCode);
    if (!result.text.empty()) reason += " " + result.text;
    return reason;
}

}  // namespace

std::string PortText(const portmap::MappingRequest& request) {
    return std::to_string(request.externalPort) + "/" + request.protocol;
}

std::string SuccessText(EventKind kind, const portmap::MappingRequest& request,
                        const portmap::MapResult& result) {
    std::string details =
        "(Port=" + PortText(request) + ", LAN=" + Target(request) + LeaseText(result) + ")";
    switch (kind) {
        case EventKind::kRenewed:
            return JoinTexts(Tr("ルーターのポートのリースを更新しました"), details);
        case EventKind::kReAdded:
            return JoinTexts(Tr("ルーターから消えたポートを開放し直しました"), details);
        // Any kind other than renewed or re-added, kOpened included, gets the opened phrase.
        default:
            return JoinTexts(Tr("ルーターのポートを開放しました"), details);
    }
}

std::string OpenFailedText(const portmap::MappingRequest& request,
                           const portmap::MapResult& result) {
    // Reason goes after the joined text, outside the parentheses.
    return JoinTexts(Tr("ルーターのポート開放に失敗しました"), "(Port=" + PortText(request) + ")") +
           Reason(result);
}

std::string RenewFailedText(const portmap::MappingRequest& request,
                            const portmap::MapResult& result) {
    // Unlike the others, the phrase and the detail are concatenated directly, not through
    // JoinTexts.
    return Tr("ルーターがポートのリースの更新を拒否しました") + ("(Port=" + PortText(request) + ")") +
           Reason(result);
}

std::string ConflictText(const portmap::MappingRequest& request, const portmap::MapResult& result) {
    // LAN shows result.holder, the address the router reports for the port, not the request's own
    // address.
    return JoinTexts(Tr("ルーターのポートは別のコンピューターが使っています"),
                     "(Port=" + PortText(request) + ", LAN=" + result.holder + ")");
}

std::string RouterLostText(const portmap::MapResult& result) {
    return Tr("ルーターが応答しません。ルーターを探し直します") + Reason(result);
}

std::string RouterFoundText() {
    return Tr("ルーターが見つかりました。ポートを開放し直します");
}

std::string AddressChangedText(const portmap::MappingRequest& old,
                               const portmap::MappingRequest& now) {
    // The port comes from the new request, followed by the old and new addresses.
    return JoinTexts(
        Tr("このコンピューターのIPアドレスが変わりました"),
        "(Port=" + PortText(now) + ", " + old.lanAddress + " -> " + now.lanAddress + ")");
}

std::string ClosedText(const portmap::MappingRequest& request) {
    return JoinTexts(Tr("ルーターのポートを閉じました"), "(Port=" + PortText(request) + ")");
}

std::string CloseFailedText(const portmap::MappingRequest& request) {
    return JoinTexts(Tr("ルーターのポートを閉じられませんでした"),
                     "(Port=" + PortText(request) + ")");
}

}  // namespace keep
