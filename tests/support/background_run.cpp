#include "tests/support/background_run.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

extern char** environ;

BackgroundRun::~BackgroundRun() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

bool BackgroundRun::Start(const std::string& folder, const std::string& program,
                          const std::string& arguments) {
    folder_ = folder;
    std::string command = "cd " + folder + " && exec env -u DISPLAY -u WAYLAND_DISPLAY ./" +
                          program + " " + arguments + " </dev/null >output.txt 2>&1";
    char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), command.data(), nullptr};
    return posix_spawn(&pid_, "/bin/sh", nullptr, nullptr, argv, environ) == 0;
}

int BackgroundRun::Terminate() {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 300; ++i) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return -1;
}

std::string BackgroundRun::Output() const {
    std::ifstream file(folder_ + "/output.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}
