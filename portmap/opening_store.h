// The file of kept openings (kept_openings.h) as runs share it: every read
// and every change happens under a lock on a file beside it, so two runs at
// once lose no record, and a change is written whole and private (mode
// 0600) in place of the old file. The files earlier versions kept are read
// into it on the first access and removed once it is safely written.
#pragma once

#include <functional>
#include <string>

#include "portmap/kept_openings.h"

namespace portmap {

constexpr char kKeptOpeningsFile[] = "sluice-openings.txt";

// The file in the settings folder.
std::string KeptOpeningsPath();

// The openings kept at path; none when there is no file. False, with the
// reason for the user in error, when the file is there but cannot be read
// (a link, another user's file, too large, another format) or is busy.
bool LoadKeptOpenings(const std::string& path, KeptOpenings* openings, std::string* error);

// Reads the openings kept at path, lets change edit them, and writes them
// back when it changed them, all under the lock. False, with the reason in
// error, when they could not be read (change is then not called) or not
// written (the file then stays as it was). openings, when given, receives
// them as they now are.
bool UpdateKeptOpenings(const std::string& path, const std::function<void(KeptOpenings&)>& change,
                        std::string* error, KeptOpenings* openings = nullptr);

// The text that names the lines of path that could not be read (they stay
// kept as they stand); "" when there are none.
std::string UnreadableLinesText(const std::string& path, const KeptOpenings& openings);

}  // namespace portmap
