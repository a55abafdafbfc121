/*
 * Runs a program in a child process made with fork and execv, tracks it by pid, and reaps it with
 * waitpid. Start builds argv in the parent before the fork, so the child only needs
 * async-signal-safe calls. Ended polls without blocking and keeps the status, which WaitForExit,
 * Terminate and EndState then read. Output reads output.txt from the run's folder, where the
 * child's streams go. The destructor kills and reaps a run still going.
 */
#include "tests/support/background_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "tests/support/poll_until.h"

namespace {

// Milliseconds Terminate waits for the run to end after SIGTERM.
constexpr int kTerminateWaitMs = 30000;

// In the new process: the folder, the standard streams, the preparation,
// the program. Only async-signal-safe calls from here on.
[[noreturn]] void RunChild(const RunCommand& command, char* const argv[]) {
    // Every failure before the program starts ends the child with 127, which WaitForExit then
    // reports as the exit code.
    if (chdir(command.folder.c_str()) != 0) _exit(127);
    int input = open("/dev/null", O_RDONLY);
    // The name is relative, so the file is made in the folder after chdir, and it is truncated on
    // every start.
    int output = open("output.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (input < 0 || output < 0) _exit(127);
    dup2(input, STDIN_FILENO);
    // Standard output and error share one descriptor, so their writes interleave in the one file.
    dup2(output, STDOUT_FILENO);
    dup2(output, STDERR_FILENO);
    // Runs after the streams are redirected, so prepare can point them elsewhere.
    if (command.prepare) command.prepare();
    execv(argv[0], argv);
    _exit(127);
}

}  // namespace

BackgroundRun::~BackgroundRun() {
    // A pid of 0 or less means never started or already reaped. The blocking waitpid after SIGKILL
    // leaves no zombie behind.
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

bool BackgroundRun::Start(const RunCommand& command) {
    // A second start is refused while the child is unreaped; once Ended has reaped it, pid_ is -1
    // and a new start is allowed.
    if (pid_ > 0) return false;
    folder_ = command.folder;
    ended_ = false;
    status_ = 0;
    std::string program = command.program;
    // A bare name is looked up in the folder, not on PATH: "app" in "/tmp/x" becomes "/tmp/x/app",
    // which is also argv[0].
    if (program.find('/') == std::string::npos) program = command.folder + "/" + program;
    std::vector<std::string> words = command.arguments;
    words.insert(words.begin(), program);
    std::vector<char*> argv;
    // argv points into words, which must still live at fork; the child gets its own copy of that
    // memory, so the pointers hold there.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) RunChild(command, argv.data());
    if (pid_ > 0) return true;
    // fork returned -1.
    pid_ = -1;
    return false;
}

bool BackgroundRun::Start(const std::string& folder, const std::string& program,
                          const std::string& arguments) {
    // exec lets the shell replace itself with env and then the program, so the pid that is tracked
    // and signalled is the program's own. The shell splits arguments, which are not quoted.
    return Start({folder,
                  "/bin/sh",
                  {"-c", "exec env -u DISPLAY -u WAYLAND_DISPLAY ./" + program + " " + arguments},
                  nullptr});
}

bool BackgroundRun::Ended() {
    if (pid_ <= 0) return ended_;
    int status = 0;
    // WNOHANG gives 0 while the child runs, and -1 on an error also returns false here.
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    pid_ = -1;
    ended_ = true;
    status_ = status;
    return true;
}

int BackgroundRun::WaitForExit(int ms) {
    // Returns -1 when ms passes first, and also when the run was ended by a signal.
    if (!PollUntil(ms, [this] { return Ended(); })) return -1;
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

int BackgroundRun::Terminate() {
    // A run never started gives -1; one already ended returns its kept code without a signal.
    if (pid_ <= 0 && !ended_) return -1;
    if (pid_ > 0) kill(pid_, SIGTERM);
    return WaitForExit(kTerminateWaitMs);
}

std::string BackgroundRun::EndState() const {
    if (!ended_) return "running";
    if (WIFSIGNALED(status_)) return "signal " + std::to_string(WTERMSIG(status_));
    return "exit " + std::to_string(WEXITSTATUS(status_));
}

std::string BackgroundRun::Output() const {
    // Read anew on each call, so it holds what was written so far; a missing file gives "".
    std::ifstream file(folder_ + "/output.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool BackgroundRun::WaitForOutput(const std::string& text, int ms) const {
    return PollUntil(ms, [&] { return Output().find(text) != std::string::npos; });
}
