// sluice's settings file as sluicectl config reads and changes it: only the
// entries the file holds (no defaults join them), each value byte for byte,
// written back in sluice's form (CP932, the same keys).
#pragma once

#include <string>

#include "foundation/keyed_table.h"
#include "foundation/setting_names.h"

class ConfigFile {
  public:
    // Reads the file at path (CP932); a missing file holds nothing.
    explicit ConfigFile(std::string path);

    // The stored value; "" when the file holds none.
    std::string Get(const SettingName& setting) const;
    // Write the file with the setting changed or removed. False when it could
    // not be written: the file read back does not hold what was written.
    bool Set(const SettingName& setting, const std::string& stored);
    bool Unset(const SettingName& setting);

    const std::string& Path() const { return path_; }

  private:
    bool Write(const SettingName& setting, const std::string& expected);

    std::string path_;
    KeyedTable table_;
};
