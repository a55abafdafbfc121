// A sluicectl subcommand: its name, its usage and options, and Run. The
// registry (ctl_main.h) reads the options for it, so Run sees only checked
// arguments, and returns the exit code Run gives.
#pragma once

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// sluicectl's exit codes.
enum CtlExit {
    kCtlDone = 0,
    kCtlRouterFailed = 1,  // the router refused or failed
    kCtlUsage = 2,         // bad usage, or a loopback LAN address: nothing was asked
    kCtlNoRouter = 3,      // no router found
};

struct CtlOption {
    const char* name;  // "--lease"
    bool takesValue;
};

// A subcommand's words and options as read from the command line (CP932).
struct CtlArguments {
    std::vector<std::string> words;
    std::map<std::string, std::string> options;  // without a value: ""
    bool Has(const std::string& option) const { return options.count(option) != 0; }
    std::string Value(const std::string& option) const {
        auto found = options.find(option);
        return found == options.end() ? std::string() : found->second;
    }
};

// Where a command writes: out gets its results only (UTF-8), err its messages.
struct CtlStreams {
    std::ostream& out;
    std::ostream& err;
};

class CtlCommand {
  public:
    virtual ~CtlCommand() = default;
    virtual const char* Name() const = 0;
    // One line for the command list of --help (CP932, passed through Tr).
    virtual const char* Summary() const = 0;
    // The arguments after the name, e.g. "PORTS... [--lease SECONDS]".
    virtual const char* Usage() const = 0;
    // Every command takes --quiet as well.
    virtual std::vector<CtlOption> Options() const = 0;
    // Checks the arguments (kCtlUsage with a message when one is bad, before
    // anything is sent) and does the work.
    virtual int Run(const CtlArguments& arguments, CtlStreams& streams) = 0;
};

// The commands, one file each.
std::unique_ptr<CtlCommand> MakeOpenCommand();
std::unique_ptr<CtlCommand> MakeCloseCommand();
std::unique_ptr<CtlCommand> MakeListCommand();
std::unique_ptr<CtlCommand> MakeKeepCommand();
std::unique_ptr<CtlCommand> MakeTestCommand();
std::unique_ptr<CtlCommand> MakeInfoCommand();
