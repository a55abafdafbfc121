// Starting the server programs the watch looks after, and collecting them
// once they end, so that an ended program does not linger as a zombie that
// still looks alive in the process list.
#pragma once

#include <string>

namespace platform {

// Starts the executable at path (CP932) as a new process, without a shell
// and without arguments, with folder as its working folder, in a process
// group of its own (so a Ctrl+C in the terminal reaches this program alone).
// The process gets this one's environment, standard streams and session.
// False when it could not be started (missing, not executable, or the folder
// cannot be entered); *group receives the new group's id otherwise.
bool StartProgram(const std::string& path, const std::string& folder, int* group = nullptr);

// True while any process of the group lives (an ended child counts until
// ReapPrograms collects it). A program that renamed itself, handed over to
// another program or left a child behind still counts.
bool ProgramGroupAlive(int group);

// Collects every program started here that has ended; never waits.
void ReapPrograms();

// Collects the ended programs and forgets the rest.
void ResetProgramsForTests();

}  // namespace platform
