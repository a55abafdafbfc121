// A process of the test's own that runs until the test lets it go: a
// keeping run that still runs, for the tests of holders and claims.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/processes.h"
#include "portmap/kept_openings.h"

// A process of the test's own that runs until it is let go.
class OtherProcess {
  public:
    OtherProcess() {
        int ends[2];
        if (pipe(ends) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ends[1]);
            char byte;
            while (read(ends[0], &byte, 1) < 0) {
            }
            _exit(0);
        }
        close(ends[0]);
        release_ = ends[1];
    }
    ~OtherProcess() { End(); }
    portmap::Holder AsHolder() const {
        return portmap::Holder{pid_, platform::ProcessStartTime(pid_)};
    }
    // Lets the process end and collects it.
    void End() {
        if (pid_ <= 0) return;
        close(release_);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    int release_ = -1;
};
