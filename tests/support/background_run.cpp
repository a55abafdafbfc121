#include "tests/support/background_run.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>

#include "tests/support/poll_until.h"

extern char** environ;

namespace {

constexpr int kTerminateWaitMs = 30000;

}  // namespace

BackgroundRun::~BackgroundRun() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

bool BackgroundRun::Start(const std::string& folder, const std::string& program,
                          const std::string& arguments) {
    if (pid_ > 0) return false;
    folder_ = folder;
    ended_ = false;
    exitCode_ = -1;
    std::string command = "cd " + folder + " && exec env -u DISPLAY -u WAYLAND_DISPLAY ./" +
                          program + " " + arguments + " </dev/null >output.txt 2>&1";
    char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), command.data(), nullptr};
    if (posix_spawn(&pid_, "/bin/sh", nullptr, nullptr, argv, environ) == 0) return true;
    pid_ = -1;
    return false;
}

bool BackgroundRun::Ended() {
    if (pid_ <= 0) return ended_;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    pid_ = -1;
    ended_ = true;
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}

int BackgroundRun::WaitForExit(int ms) {
    return PollUntil(ms, [this] { return Ended(); }) ? exitCode_ : -1;
}

int BackgroundRun::Terminate() {
    if (pid_ <= 0) return ended_ ? exitCode_ : -1;
    kill(pid_, SIGTERM);
    return WaitForExit(kTerminateWaitMs);
}

std::string BackgroundRun::Output() const {
    std::ifstream file(folder_ + "/output.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool BackgroundRun::WaitForOutput(const std::string& text, int ms) const {
    return PollUntil(ms, [&] { return Output().find(text) != std::string::npos; });
}
