/*
 * Registers the defaults of the main window's settings into glb_Settings, one SetDefault call per
 * table row and in table order.
 */
#include "app/settings_keys.h"

#include "foundation/settings.h"

namespace {

struct SettingDefault {
    const char* key;
    const char* value;
};

// The language and keeping keys are not in this table, so registering defaults never adds them to
// a settings file.
const SettingDefault kDefaults[] = {
    {key::kAddressMode, "2"},  {key::kFixedAddress, ""}, {key::kProtocol, "TCP"},
    {key::kPreviousPort, ""},  {key::kShortcuts, "1"},   {key::kTransportMode, "0"},
    {key::kComment, "Sluice"}, {key::kDevice, ""},       {key::kTestPort, "28800"},
    {key::kMessageOff, "0"},   {key::kAllPortView, "0"}, {key::kAskWanFetch, "9"},
    {key::kLastUpdate, ""},    {key::kSetupTest, "9"},    {key::kSetupTestWan, ""},
    {key::kSetupTestLan, ""},
};

}  // namespace

void RegisterSettingDefaults() {
    for (const SettingDefault& setting : kDefaults) {
        SetDefault(setting.key, setting.value, glb_Settings);
    }
}
