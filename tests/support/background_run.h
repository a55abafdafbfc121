// The built program run in the background from a folder, without a display
// or a terminal, as a systemd user unit runs it (/keep, the watch): its
// standard output and error go to output.txt in that folder.
#pragma once

#include <sys/types.h>

#include <string>

class BackgroundRun {
  public:
    BackgroundRun() = default;
    // A run still going is killed.
    ~BackgroundRun();
    BackgroundRun(const BackgroundRun&) = delete;
    BackgroundRun& operator=(const BackgroundRun&) = delete;

    // Starts "./<program name> <arguments>" in folder; false when it could
    // not be started.
    bool Start(const std::string& folder, const std::string& program, const std::string& arguments);
    // SIGTERM, then the exit code within 30 s; -1 when it did not end then
    // (it is killed) or ended by a signal.
    int Terminate();
    // What the run wrote so far.
    std::string Output() const;

  private:
    std::string folder_;
    pid_t pid_ = -1;
};
