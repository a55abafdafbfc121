/*
 * Maps the shell-facing setting names to settings-file keys, and checks and converts the values
 * given for them. MakeNames builds the table once through the function-local static in
 * SettingNames, and FindSettingName returns pointers into that table for the rest of the run.
 * StoredSettingValue routes a value by the setting's kind to a word lookup or to the seconds, IPv4
 * or URL check. ShownSettingValue reverses the word mapping, and AllowedSettingValues describes
 * the accepted values for messages.
 */
#include "foundation/setting_names.h"

#include <strings.h>

#include <cstdlib>

#include "foundation/text_catalogue.h"

namespace {

// The longest test-server address taken: the request URL is built on it.
constexpr size_t kMaxUrl = 900;

// Fills the fields that every kind shares; the other builders start from it and add their own
// kind's fields.
SettingName Named(const char* name, const char* key, SettingName::Kind kind) {
    SettingName setting;
    setting.name = name;
    setting.key = key;
    setting.kind = kind;
    return setting;
}

SettingName Words(const char* name, const char* key, std::vector<SettingWord> words) {
    SettingName setting = Named(name, key, SettingName::Kind::kWords);
    setting.words = std::move(words);
    return setting;
}

SettingName Seconds(const char* name, const char* key, int low, int high, bool zeroToo,
                    const char* allowed) {
    SettingName setting = Named(name, key, SettingName::Kind::kSeconds);
    setting.low = low;
    setting.high = high;
    setting.zeroToo = zeroToo;
    setting.allowed = allowed;
    return setting;
}

SettingName Other(const char* name, const char* key, SettingName::Kind kind, const char* allowed) {
    SettingName setting = Named(name, key, kind);
    setting.allowed = allowed;
    return setting;
}

// The order here is the order in which SettingNames lists the settings. The allowed texts are
// marked with TrKey so the catalogue holds them, and they are translated only when
// AllowedSettingValues shows them.
std::vector<SettingName> MakeNames() {
    using Kind = SettingName::Kind;
    return {
        Words("lan-address-mode", "//ini/設定/IP取得",
              {{"fixed", "0"}, {"auto1", "1"}, {"auto2", "2"}, {"auto3", "3"}}),
        Other("lan-address", "//ini/設定/IPADDR", Kind::kIpv4,
              TrKey("このコンピューターのIPv4アドレス(例: 192.168.1.20。127.x.x.x は不可)")),
        Words("transport", "//ini/設定/モード",
              {{"auto", "0"}, {"msn", "1"}, {"normal1", "2"}, {"normal2", "3"}}),
        Words("protocol", "//ini/設定/Protocol",
              {{"auto", "auto"}, {"upnp", "upnp"}, {"pcp", "pcp"}}),
        Words("ipv6", "//ini/設定/IPv6", {{"on", "on"}, {"off", "off"}}),
        Seconds("keep-lease", "//ini/設定/KeepLease", 120, 604800, true,
                TrKey("0(期限なし)、または 120～604800 の秒数")),
        Seconds("keep-check", "//ini/設定/KeepCheck", 10, 3600, false, TrKey("10～3600 の秒数")),
        Words("language", "//ini/設定/Language", {{"ja", "ja"}, {"en", "en"}}),
        Other("test-server", "//ini/設定/TestServer", Kind::kUrl,
              TrKey("sluice-testserver のURL(http:// で始まるもの)")),
    };
}

// Limiting the length also keeps std::atoi within int for the callers: seven digits reach at most
// 9999999.
bool IsDigits(const std::string& text, size_t most) {
    if (text.empty() || text.size() > most) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// "0" to "255" without a leading zero.
bool IsOctet(const std::string& part) {
    // Rejecting a leading zero leaves each octet one spelling: "0" and "10" pass, while "01" and
    // "256" fail.
    return IsDigits(part, 3) && (part.size() == 1 || part[0] != '0') &&
           std::atoi(part.c_str()) <= 255;
}

// A dotted IPv4 address that is not a loopback one, which no router is sent.
bool IsLanIpv4(const std::string& text) {
    size_t start = 0;
    // Each of the first three parts must end in a dot and the last must have none, so "1.2.3" and
    // "1.2.3.4.5" both fail. The last part takes the rest of the text.
    for (int part = 0; part < 4; ++part) {
        size_t dot = text.find('.', start);
        if ((dot == std::string::npos) != (part == 3)) return false;
        std::string octet = text.substr(start, dot == std::string::npos ? dot : dot - start);
        if (!IsOctet(octet)) return false;
        start = dot + 1;
    }
    return text.compare(0, 4, "127.") != 0;
}

// http:// and a host, in printable ASCII without blanks: the port test
// speaks plain HTTP only.
bool IsServerUrl(const std::string& text) {
    constexpr size_t kScheme = 7;
    if (text.size() > kMaxUrl || strncasecmp(text.c_str(), "http://", kScheme) != 0) return false;
    for (char c : text) {
        if (c <= ' ' || c > '~') return false;
    }
    return text.size() > kScheme && text[kScheme] != '/' &&
           text.find_first_of("?#") == std::string::npos;
}

bool IsSeconds(const SettingName& setting, const std::string& value) {
    if (!IsDigits(value, 7)) return false;
    int seconds = std::atoi(value.c_str());
    // keep-lease takes 0 through zeroToo as well as 120..604800. keep-check has no zeroToo, so 0
    // fails there as being below 10.
    return (setting.zeroToo && seconds == 0) || (seconds >= setting.low && seconds <= setting.high);
}

}  // namespace

const std::vector<SettingName>& SettingNames() {
    static const std::vector<SettingName> names = MakeNames();
    return names;
}

const SettingName* FindSettingName(const std::string& name) {
    for (const SettingName& setting : SettingNames()) {
        // Matches the exact name with regard to case, unlike the value words.
        if (name == setting.name) return &setting;
    }
    return nullptr;
}

bool StoredSettingValue(const SettingName& setting, const std::string& value, std::string* stored) {
    *stored = value;
    switch (setting.kind) {
        case SettingName::Kind::kWords:
            for (const SettingWord& word : setting.words) {
                if (strcasecmp(value.c_str(), word.word) != 0) continue;
                *stored = word.stored;
                return true;
            }
            return false;
        case SettingName::Kind::kSeconds:
            return IsSeconds(setting, value);
        case SettingName::Kind::kIpv4:
            return IsLanIpv4(value);
        case SettingName::Kind::kUrl:
            return IsServerUrl(value);
    }
    // Reached only for a kind outside the four cases.
    return false;
}

std::string ShownSettingValue(const SettingName& setting, const std::string& stored) {
    // Non-word settings have no words, so their stored text returns unchanged. Under
    // lan-address-mode, "2" shows as "auto2".
    for (const SettingWord& word : setting.words) {
        if (stored == word.stored) return word.word;
    }
    return stored;
}

std::string AllowedSettingValues(const SettingName& setting) {
    if (setting.kind != SettingName::Kind::kWords) return Tr(setting.allowed);
    std::string words;
    // Lists the words as typed, untranslated; lan-address-mode gives "fixed, auto1, auto2, auto3".
    for (const SettingWord& word : setting.words)
        words += (words.empty() ? "" : ", ") + std::string(word.word);
    return words;
}
