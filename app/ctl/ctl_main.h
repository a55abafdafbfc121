// sluicectl's command line: "sluicectl COMMAND [ARGUMENTS]", dispatched by
// the exact command name, with --help, --version and "help COMMAND".
#pragma once

#include <ostream>
#include <string>
#include <vector>

// Runs sluicectl with args (UTF-8, without the program path) and returns the
// exit code (see CtlExit); results go to out, messages to err, both UTF-8.
int RunSluicectl(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The usage of one command, or the whole help when name is no command (UTF-8).
std::string CtlUsageText(const std::string& name);
