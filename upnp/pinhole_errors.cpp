/*
 * Maps the WANIPv6FirewallControl error codes to a name and a translatable line of advice, and
 * builds from these the user text for a fault answer.
 */
#include "upnp/pinhole_errors.h"

#include "foundation/text_catalogue.h"
#include "upnp/soap_fault.h"

namespace {

struct PinholeError {
    int code;
    const char* name;
    const char* advice;
};

// Searched linearly by code. The names are the service's own fault names and are shown
// untranslated; only the advice goes through Tr.
const PinholeError kErrors[] = {
    {606, "Action not authorized",
     TrKey(
         "ルーターがこのコンピューターからのIPv6ポート開放を許可しませんでした。開放するアドレスと"
         "同じIPv6アドレスから要求する必要があります（設定/IPv6Addressを確認してください）。")},
    {701, "PinholeSpaceExhausted",
     TrKey("ルーターのIPv6ピンホール表が満杯です。使っていないピンホールを閉じてください。")},
    {702, "FirewallDisabled",
     TrKey("ルーターのIPv6ファイアウォールは無効です。ポートを開ける必要はありません。")},
    {703, "InboundPinholeNotAllowed",
     TrKey("ルーターはIPv6の受信許可（ピンホール）を許可していません。ルーターの設定画面を確認して"
           "ください。")},
    {704, "NoSuchEntry",
     TrKey("そのピンホールはルーターにありません。すでに閉じられたか、期限切れです。")},
    {705, "ProtocolNotSupported",
     TrKey("ルーターはこのプロトコルのピンホールに対応していません。")},
    {706, "InternalPortWildcardingNotAllowed",
     TrKey("ルーターはLANポートの省略を受け付けません。ポート番号を指定してください。")},
    {707, "ProtocolWildcardingNotAllowed",
     TrKey("ルーターはプロトコルの省略を受け付けません。TCPかUDPを指定してください。")},
};

const PinholeError* FindError(int code) {
    for (const PinholeError& error : kErrors) {
        if (error.code == code) return &error;
    }
    return nullptr;
}

}  // namespace

const char* PinholeErrorAdvice(int code) {
    const PinholeError* error = FindError(code);
    // Codes outside the table give a plain "" with no translation lookup.
    return error ? Tr(error->advice) : "";
}

std::string PinholeFaultExplanation(const std::string& body) {
    SoapFault fault;
    if (!ReadSoapFault(body, fault)) return "";
    const PinholeError* error = FindError(fault.code);
    if (error == nullptr) return FaultExplanation(body);
    // The leading space lets this text follow an action's own prefix, as Send in pinhole.cpp
    // appends it.
    return Tr(" UPnPエラー") + std::to_string(fault.code) + " " + error->name + ": " +
           Tr(error->advice);
}
