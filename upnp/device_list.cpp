/*
 * Builds the text listing of the devices found by a device search. Each device arrives as one
 * tab-separated record made by DeviceRecord, with fields in RecordField order. ListDevices splits
 * each record, appends a numbered block per device and picks a uuid to propose. The closing text
 * depends on how many records there are and whether any has a global WAN address.
 */
#include "upnp/device_list.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "foundation/keyed_table.h"
#include "foundation/mbs.h"
#include "foundation/text_catalogue.h"
#include "upnp/local_address.h"

namespace {

constexpr size_t kUuidLimit = 998;

const char* const kDeviceBlock =
    TrKey("■■■【機器%d】■■■\r\n型番:%s\r\nuuid:%s\r\nUPnP:%s\r\nﾙｰﾀｰ:http://%s/\r\nWAN :%s\r\n");
const char* const kProposal = TrKey(
    "\r\n\r\n------------------------\r\n複数の機器があり、WAN側にグローバルIPアドレス\r\n"
    "を持つ機器が確認されました\r\n⑭に%s\r\nを設定しました");
const char* const kNoChangeNeeded =
    TrKey("\r\n\r\n------------------------\r\n⑭の変更は特に必要ありません\r\n");
const char* const kNothingFound =
    TrKey("\r\n\r\n------------------------\r\nポート開放できそうな機器は見つかりませんでした\r\n");

enum RecordField { kModel, kUuid, kLocation, kHost, kWan };

// Measures first on a va_copy, because the measuring call uses up its argument list; a negative
// length from a formatting error gives "".
std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(length > 0 ? length : 0, '\0');
    if (length > 0) std::vsnprintf(&text[0], length + 1, format, args);
    va_end(args);
    return text;
}

}  // namespace

std::string UuidFromAnswer(const std::string& answer) {
    // "USN: uuid:abcd::urn:x" gives "abcd": the text between the first ':' after "uuid" and the
    // next ':'. With no closing ':' the answer has no uuid.
    const char* uuid = MbsFind(answer.c_str(), "uuid");
    const char* open = uuid ? MbsFind(uuid, ":") : nullptr;
    const char* close = open ? MbsFind(open + 1, ":") : nullptr;
    if (close == nullptr) return "";
    return CutAtCharBoundary(std::string(open + 1, close), kUuidLimit);
}

std::string DeviceRecord(const std::string& model, const std::string& uuid,
                         const std::string& location, const std::string& host,
                         const std::string& wanAddress) {
    // The fields are joined in RecordField order for ListDevices to split again, so a tab inside a
    // field would shift the fields after it.
    return model + "\t" + uuid + "\t" + location + "\t" + host + "\t" + wanAddress;
}

// text is appended to, never cleared. chosen ends as the uuid of the last record with a global WAN
// address.
void ListDevices(const StrList& records, std::string* text, std::string* chosen) {
    chosen->clear();
    StrList fields;
    for (int i = 0; i < records.Count(); ++i) {
        fields.Split(records.GetAt(i), "\t");
        *text += Format(Tr(kDeviceBlock), i + 1, fields.GetAt(kModel), fields.GetAt(kUuid),
                        fields.GetAt(kLocation), fields.GetAt(kHost), fields.GetAt(kWan));
        if (ClassifyAddress(fields.GetAt(kWan)) == kAddressGlobal) *chosen = fields.GetAt(kUuid);
    }
    // One global device keeps the designation as it is, so nothing is proposed. With zero records,
    // or none global, nothing is found.
    if (records.Count() > 1 && !chosen->empty()) {
        *text += Format(Tr(kProposal), chosen->c_str());
    } else if (records.Count() == 1 && !chosen->empty()) {
        *text += Tr(kNoChangeNeeded);
        chosen->clear();
    } else if (chosen->empty()) {
        *text += Tr(kNothingFound);
    }
}
