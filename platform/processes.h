// Telling one process from another over time: a process id is used again
// once its process has ended, but the pair (id, start time) is not.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// This process's id.
int CurrentProcessId();

// When the process pid started, in clock ticks after the system booted; 0
// when there is no such process.
uint64_t ProcessStartTime(int pid);

// The start time in the text of /proc/PID/stat (its 22nd field, counted
// after the name in parentheses, which may itself hold spaces and
// parentheses); false when the text holds none.
bool ParseProcessStartTime(const std::string& statText, uint64_t* started);

}  // namespace platform
