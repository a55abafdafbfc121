/*
 * Maps a gateway's numeric result code to its standard name and to one line of advice, using one
 * lookup table per protocol that Find searches in order. Explain builds the line and passes the
 * stored advice key through Tr only when it is called. A code missing from a table gets a general
 * line instead. Neither table has a success entry, so code 0 gets the name "" and the general
 * line.
 */
#include "pcp/result_text.h"

#include "foundation/text_catalogue.h"
#include "pcp/packets.h"

namespace pcp {

namespace {

struct ResultEntry {
    int code;
    const char* name;
    // The table stores the untranslated key; Tr is applied when the line is built.
    const char* advice;  // Japanese, handed to Tr
};

const ResultEntry kPcpResults[] = {
    {kPcpUnsuppVersion, "UNSUPP_VERSION", TrKey("ルーターはこのPCPのバージョンに対応していません。")},
    {kPcpNotAuthorized, "NOT_AUTHORIZED",
     TrKey("ルーターがポート開放を許可しませんでした。ルーターの設定画面でPCP/"
     "NAT-PMPによるポート開放を許可し"
     "てください。")},
    {kPcpMalformedRequest, "MALFORMED_REQUEST", TrKey("ルーターが要求を読めませんでした。")},
    {kPcpUnsuppOpcode, "UNSUPP_OPCODE", TrKey("ルーターはポート開放（MAP）に対応していません。")},
    {kPcpUnsuppOption, "UNSUPP_OPTION", TrKey("ルーターは要求のオプションに対応していません。")},
    {kPcpMalformedOption, "MALFORMED_OPTION", TrKey("ルーターが要求のオプションを読めませんでした。")},
    {kPcpNetworkFailure, "NETWORK_FAILURE",
     TrKey("ルーターがまだ外部アドレスを持っていません。インターネット接続を確認してから再実行してくださ"
     "い。")},
    {kPcpNoResources, "NO_RESOURCES",
     TrKey("ルーターのポート開放の空きがありません。不要なポートを閉鎖してから再実行してください。")},
    {kPcpUnsuppProtocol, "UNSUPP_PROTOCOL",
     TrKey("ルーターはこのプロトコルのポート開放に対応していません。")},
    {kPcpUserExQuota, "USER_EX_QUOTA",
     TrKey("このコンピューターが開放できるポート数の上限に達しました。不要なポートを閉鎖してください。")},
    {kPcpCannotProvideExternal, "CANNOT_PROVIDE_EXTERNAL",
     TrKey("ルーターは指定のWANポートを割り当てられません。別のポート番号を指定してください。")},
    {kPcpAddressMismatch, "ADDRESS_MISMATCH",
     TrKey("ルーターから見た送信元アドレスがLAN "
     "IPと違います。間に別のルーターがないか確認してください。")},
    {kPcpExcessiveRemotePeers, "EXCESSIVE_REMOTE_PEERS",
     TrKey("ルーターが相手先の数を受け付けませんでした。")},
};

const ResultEntry kNatPmpResults[] = {
    {kNatPmpUnsuppVersion, "Unsupported Version",
     TrKey("ルーターはこのNAT-PMPのバージョンに対応していません。")},
    {kNatPmpNotAuthorized, "Not Authorized/Refused",
     TrKey("ルーターがポート開放を許可しませんでした。ルーターの設定画面でPCP/"
     "NAT-PMPによるポート開放を許可し"
     "てください。")},
    {kNatPmpNetworkFailure, "Network Failure",
     TrKey("ルーターがまだ外部アドレスを持っていません。インターネット接続を確認してから再実行してくださ"
     "い。")},
    {kNatPmpOutOfResources, "Out of resources",
     TrKey("ルーターのポート開放の空きがありません。不要なポートを閉鎖してから再実行してください。")},
    {kNatPmpUnsuppOpcode, "Unsupported opcode", TrKey("ルーターはこの操作に対応していません。")},
};

template <size_t N>
const ResultEntry* Find(const ResultEntry (&table)[N], int code) {
    // The first entry with a matching code wins.
    for (const ResultEntry& entry : table) {
        if (entry.code == code) return &entry;
    }
    return nullptr;
}

template <size_t N>
std::string Explain(const char* label, const ResultEntry (&table)[N], int code) {
    // Example: PCP code 2 gives " PCP", then Tr("エラー"), then "2", then " NOT_AUTHORIZED: " and the
    // translated advice.
    std::string line = std::string(" ") + label + Tr("エラー") + std::to_string(code);
    const ResultEntry* entry = Find(table, code);
    // An unknown code, for example NAT-PMP 9, gets " NAT-PMP", the translated word and "9", then a
    // colon and the general line, with no name.
    if (!entry) return line + ": " + Tr("ルーターが不明なエラーを返しました。");
    return line + " " + entry->name + ": " + Tr(entry->advice);
}

}  // namespace

const char* PcpResultName(int code) {
    const ResultEntry* entry = Find(kPcpResults, code);
    // Never null: an unknown code gives the empty string.
    return entry ? entry->name : "";
}

const char* NatPmpResultName(int code) {
    const ResultEntry* entry = Find(kNatPmpResults, code);
    return entry ? entry->name : "";
}

std::string PcpResultExplanation(int code) {
    return Explain("PCP", kPcpResults, code);
}

std::string NatPmpResultExplanation(int code) {
    return Explain("NAT-PMP", kNatPmpResults, code);
}

}  // namespace pcp
