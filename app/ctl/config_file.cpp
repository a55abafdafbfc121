#include "app/ctl/config_file.h"

#include <cstring>

#include "foundation/settings.h"

namespace {

// How the table folds a key, for comparing it with the keys read.
std::string FoldedKey(const char* key) {
    KeyedTable one;
    one.Set(key, "-");
    return one.FoldedKeyAt(0);
}

}  // namespace

ConfigFile::ConfigFile(std::string path) : path_(std::move(path)) {
    // Raw: the values' path macros are neither expanded nor collapsed.
    LoadIni(path_.c_str(), table_, kIniRaw);
}

std::string ConfigFile::Get(const SettingName& setting) const {
    return table_.Get(setting.key);
}

bool ConfigFile::Set(const SettingName& setting, const std::string& stored) {
    table_.Set(setting.key, stored);
    return Write(setting, stored);
}

// The entry goes altogether: an empty value would not mean the default to
// every reader (an empty address mode reads as 0, the fixed address).
bool ConfigFile::Unset(const SettingName& setting) {
    if (Get(setting).empty()) return true;
    std::string folded = FoldedKey(setting.key);
    KeyedTable kept;
    for (int i = 0; i < table_.Count(); ++i) {
        if (folded != table_.FoldedKeyAt(i)) kept.Set(table_.WrittenKeyAt(i), table_.ValueAt(i));
    }
    table_ = kept;
    return Write(setting, std::string());
}

bool ConfigFile::Write(const SettingName& setting, const std::string& expected) {
    SaveIni(path_.c_str(), table_, kIniRaw | kIniForce);
    KeyedTable written;
    LoadIni(path_.c_str(), written, kIniRaw);
    return expected == written.Get(setting.key);
}
