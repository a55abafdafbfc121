// A sluicectl subcommand: its name, its words and options, and Run. The
// registry (ctl_main.h) reads the options for it, so Run sees only checked
// arguments, builds its usage and help from the options, and returns the
// exit code Run gives.
#pragma once

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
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
    const char* name;         // "--lease"
    const char* value;        // its value in the usage ("SECONDS"); nullptr: takes none
    const char* description;  // one line for the help (CP932, marked TrKey, shown through Tr)
    bool TakesValue() const { return value != nullptr; }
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
// A failed run with --json prints one object on out: partial, with "error"
// holding what the run complained of.
struct CtlStreams {
    CtlStreams(std::ostream& output, std::ostream& errors) : out(output), err(errors) {}
    std::ostream& out;
    std::ostream& err;
    std::vector<std::string> complaints;  // UTF-8, as written to err
    nlohmann::json partial = nlohmann::json::object();
};

class CtlCommand {
  public:
    virtual ~CtlCommand() = default;
    virtual const char* Name() const = 0;
    // One line for the command list of --help (CP932, passed through Tr).
    virtual const char* Summary() const = 0;
    // The words after the name, e.g. "PORTS..."; an option named here is not
    // repeated in the usage.
    virtual const char* Words() const = 0;
    // Every command takes --quiet and --help as well.
    virtual std::vector<CtlOption> Options() const = 0;
    // More of the help after the options (UTF-8); most commands have none.
    virtual std::string Details() const { return std::string(); }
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
std::unique_ptr<CtlCommand> MakeConfigCommand();
