// English names for the settings a user may want to change from a shell,
// each with its key in the settings file and the values that key takes. The
// file keeps its own keys (Japanese or romanised, as the main window writes
// them); a name only stands for one.
#pragma once

#include <string>
#include <vector>

// A value as the user names it and as the settings file stores it.
struct SettingWord {
    const char* word;    // "auto2"
    const char* stored;  // "2"
};

struct SettingName {
    enum class Kind { kWords, kSeconds, kIpv4, kUrl };
    const char* name = nullptr;  // "lan-address-mode"
    const char* key = nullptr;   // "//ini/設定/IP取得"
    Kind kind = Kind::kWords;
    std::vector<SettingWord> words;  // kWords: every value it takes
    int low = 0, high = 0;           // kSeconds: the range
    bool zeroToo = false;            // kSeconds: 0 is taken besides the range
    const char* allowed = nullptr;   // all but kWords: the values in words (CP932, TrKey)
};

// Every name, in the order a listing shows them.
const std::vector<SettingName>& SettingNames();
// The setting of that name, or nullptr.
const SettingName* FindSettingName(const std::string& name);

// The stored form of value, or false when the setting does not take it.
// Words are matched without regard to ASCII case.
bool StoredSettingValue(const SettingName& setting, const std::string& value, std::string* stored);
// A stored value as the user names it: the word of a stored word, anything
// else as it stands.
std::string ShownSettingValue(const SettingName& setting, const std::string& stored);
// The values the setting takes, for a message (CP932, in the chosen language).
std::string AllowedSettingValues(const SettingName& setting);
