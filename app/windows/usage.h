// The command-line usage texts (CP932).
#pragma once

#include <string>

// The text that "--help" prints: the grammar, the switch words and the exit
// codes, in short; the manual page sluice.1 says the same at length.
std::string UsageText();

// The single line written to standard error when a run that needs a
// window is started without a display.
std::string NoDisplayLine();

// The line written to standard error for a first argument that looks like a
// switch but is none: it names the argument (CP932) and gives the grammar.
std::string UnknownSwitchLine(const std::string& argument);

// What "--version" prints: "sluice " and the version, with a line end.
std::string VersionLine();
