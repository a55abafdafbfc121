// A program run in the background from a folder, without a display or a
// terminal, as a systemd user unit runs it (/keep, the watch, the test
// server): its standard output and error go to output.txt in that folder
// unless the run's own preparation points them elsewhere. Every wait is
// bounded, and looks for what the program does (its end, its output), so a
// busy machine only makes the wait longer.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

// What to run: program (a path, or a name found in folder) with its
// arguments, in folder. prepare, when given, runs in the new process just
// before the program starts, after the standard streams are set: it may
// only make async-signal-safe calls (setrlimit, dup2, close).
struct RunCommand {
    std::string folder;
    std::string program;
    std::vector<std::string> arguments;
    std::function<void()> prepare;
};

class BackgroundRun {
  public:
    BackgroundRun() = default;
    // A run still going is killed.
    ~BackgroundRun();
    BackgroundRun(const BackgroundRun&) = delete;
    BackgroundRun& operator=(const BackgroundRun&) = delete;

    // Starts the command; false when it could not be started or an earlier
    // run of this object still goes on.
    bool Start(const RunCommand& command);
    // Starts "./<program name> <arguments>" in folder through the shell,
    // with DISPLAY and WAYLAND_DISPLAY unset.
    bool Start(const std::string& folder, const std::string& program, const std::string& arguments);
    // The process id while the run goes on (-1 before and after).
    pid_t Pid() const { return pid_; }
    // Whether the run has ended; its exit code is kept for WaitForExit.
    bool Ended();
    // The exit code once the run has ended, waiting at most ms for it; -1
    // when it is still running then, or ended by a signal.
    int WaitForExit(int ms);
    // SIGTERM (to a run still going), then the exit code within 30 s; -1
    // when it did not end then (it is killed with this object) or ended by a
    // signal.
    int Terminate();
    // How the run ended, for failure messages: "exit 0", "signal 11", or
    // "running".
    std::string EndState() const;
    // What the run wrote so far.
    std::string Output() const;
    // Waits at most ms for the output to hold text.
    bool WaitForOutput(const std::string& text, int ms) const;

  private:
    std::string folder_;
    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = 0;
};
