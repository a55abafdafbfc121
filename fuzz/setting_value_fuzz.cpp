// A value given to sluicectl config: the first byte picks the setting, the
// rest is the value. A value taken is stored as printable ASCII without
// blanks, and the value shown for what was stored is taken again to the same
// stored form, so that get and set agree.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/setting_names.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const SettingName& setting = SettingNames()[data[0] % SettingNames().size()];
    std::string value(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string stored;
    if (!StoredSettingValue(setting, value, &stored)) return 0;
    if (stored.empty()) std::abort();
    for (char c : stored) {
        if (c <= ' ' || c > '~') std::abort();
    }
    std::string again;
    if (!StoredSettingValue(setting, ShownSettingValue(setting, stored), &again)) std::abort();
    if (again != stored) std::abort();
    return 0;
}
