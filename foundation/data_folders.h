// The folders the running program reads from and writes to, as the
// environment table holds them (program_folders.h decides them).
#pragma once

#include <string>

#include "foundation/program_folders.h"

// True when the running program lies in an installed tree.
bool RunsInstalled();
// The read-only file or folder name (a relative path such as "bmp" or
// "sluice.def"): beside the program when it is there, else in the data folder
// when it is there, else beside the program (where a caller's "missing"
// message will point).
std::string DataFile(const std::string& name);

// Where the program writes the file name: the writable folder + name. The
// folder may not exist yet.
std::string WritableFile(const std::string& name);
