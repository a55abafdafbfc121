// The files of openings that earlier versions kept beside the settings:
// sluice-pinholes.txt (IPv6 pinholes) and pcp_mappings.txt (PCP/NAT-PMP
// mappings), each in its own format. They are read into the one store once,
// then removed.
#pragma once

#include <string>
#include <vector>

#include "portmap/kept_openings.h"

namespace portmap {

// Adds the openings of the old files in folder (ending in '/') to openings,
// each record once: one already there is not added again. A line either
// file's reader refuses is added as an unreadable line, as it stands.
// present receives the paths of the files there were. False, with the
// reason for the user in error, when a file is there but cannot be read.
// Whether either old file is there.
bool LegacyFilesThere(const std::string& folder);

bool ReadLegacyOpenings(const std::string& folder, KeptOpenings* openings,
                        std::vector<std::string>* present, std::string* error);

}  // namespace portmap
