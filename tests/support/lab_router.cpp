/*
 * Drives a root-only lab of network namespaces through an external bash script, each run limited
 * by timeout. StartLab takes an exclusive file lock so that one test program at a time uses the
 * lab, brings up variant "v1", and moves the calling thread into the client namespace; StopLab
 * undoes these steps in reverse order. g_variant holds the router variant now running, so
 * UseVariant restarts the router only when a different one is asked for.
 */
#include "tests/support/lab_router.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "tests/support/poll_until.h"

namespace lab {

namespace {

constexpr char kScript[] = SLUICE_LAB_SCRIPT;
constexpr char kLabFolder[] = "/tmp/sluice-lab";
constexpr char kLockFile[] = "/tmp/sluice-lab.lock";
constexpr int kLockWaitSeconds = 540;
constexpr int kCommandLimitSeconds = 60;

int g_originalNamespace = -1;
int g_lockFd = -1;
std::string g_variant;

// Wraps the text in single quotes and turns each quote into '\'', which closes the quoting, adds
// an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

// Merges stderr into the captured output. A command ended by a signal gives status -1; when
// timeout stops a command it exits with 124.
CommandResult Run(const std::string& command) {
    CommandResult result;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) {
        result.output = "cannot run: " + command;
        return result;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
    int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

CommandResult RunScript(const std::string& arguments) {
    return Run("timeout " + std::to_string(kCommandLimitSeconds) + " bash " + Quoted(kScript) +
               " " + arguments);
}

bool Succeeded(const CommandResult& result, std::string* error) {
    if (result.status == 0) return true;
    if (error) *error = result.output;
    return false;
}

bool TakeLabLock(std::string* error) {
    // Mode 0666 lets programs run by other users open the same lock file. The lock lasts as long
    // as this descriptor stays open.
    g_lockFd = open(kLockFile, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (g_lockFd < 0) {
        *error = std::string("cannot open ") + kLockFile;
        return false;
    }
    // The nonblocking flock is retried until the lock is free or 540 s have passed.
    if (PollUntil(kLockWaitSeconds * 1000, [] { return flock(g_lockFd, LOCK_EX | LOCK_NB) == 0; }))
        return true;
    *error = "the lab is still in use by another test program after " +
             std::to_string(kLockWaitSeconds) + " s (" + kLockFile + ")";
    close(g_lockFd);
    g_lockFd = -1;
    return false;
}

void ReleaseLabLock() {
    if (g_lockFd < 0) return;
    close(g_lockFd);
    g_lockFd = -1;
}

}  // namespace

CommandResult RunInNamespace(const std::string& ns, const std::string& command) {
    return Run("timeout " + std::to_string(kCommandLimitSeconds) + " ip netns exec " + ns +
               " sh -c " + Quoted(command));
}

CommandResult RunInClient(const std::string& command) {
    return RunInNamespace(kClientNamespace, command);
}

CommandResult RunInRouter(const std::string& command) {
    return RunInNamespace(kRouterNamespace, command);
}

bool Up(const std::string& arguments, std::string* error) {
    // Clearing first means a failed start leaves no variant recorded, so the next UseVariant
    // restarts.
    g_variant.clear();
    if (!Succeeded(RunScript("up " + arguments), error)) return false;
    // The first two characters of the arguments are kept as the variant, so "v1" is recorded as
    // "v1".
    g_variant = arguments.substr(0, 2);
    return true;
}

bool Down(std::string* error) {
    g_variant.clear();
    return Succeeded(RunScript("down"), error);
}

bool Restart(const std::string& variant, std::string* error) {
    if (!Succeeded(RunScript("restart " + variant), error)) return false;
    g_variant = variant;
    return true;
}

bool RestartOnPort(const std::string& variant, int port, std::string* error) {
    std::string moved = variant + " port " + std::to_string(port);
    if (!Succeeded(RunScript("restart " + moved), error)) return false;
    g_variant = moved;  // not the variant itself: UseVariant brings the usual port back
    return true;
}

bool EnableIpv6(std::string* error) {
    return Succeeded(RunScript("ipv6"), error);
}

bool UseVariant(const std::string& variant, std::string* error) {
    return variant == g_variant || Restart(variant, error);
}

std::string CurrentVariant() {
    return g_variant;
}

std::string RouterLog(bool secondRouter) {
    // A missing log file reads as empty text; longer logs are cut to their last 3000 characters.
    std::ifstream log(std::string(kLabFolder) + (secondRouter ? "/r2.log" : "/r.log"));
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    constexpr size_t kTail = 3000;
    return text.size() > kTail ? text.substr(text.size() - kTail) : text;
}

bool EnterClientNamespace(std::string* error) {
    // The original namespace is saved only once, so LeaveClientNamespace returns to the first one
    // even after repeated entries. setns moves only the calling thread.
    if (g_originalNamespace < 0)
        g_originalNamespace = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    int target =
        open((std::string("/var/run/netns/") + kClientNamespace).c_str(), O_RDONLY | O_CLOEXEC);
    bool entered = g_originalNamespace >= 0 && target >= 0 && setns(target, CLONE_NEWNET) == 0;
    if (target >= 0) close(target);
    if (!entered) *error = std::string("cannot enter the network namespace ") + kClientNamespace;
    return entered;
}

void LeaveClientNamespace() {
    if (g_originalNamespace < 0) return;
    setns(g_originalNamespace, CLONE_NEWNET);
    close(g_originalNamespace);
    g_originalNamespace = -1;
}

bool StartLab(std::string* error) {
    if (geteuid() != 0) {
        *error = "lab tests need root: they build network namespaces with a real IGD daemon";
        return false;
    }
    if (!TakeLabLock(error)) return false;
    if (!Up("v1", error)) {
        *error = "cannot bring the lab router up:\n" + *error;
        return false;
    }
    return EnterClientNamespace(error);
}

bool StopLab(std::string* error) {
    LeaveClientNamespace();
    // The lab is taken down only when this program holds the lock, so a program that never got the
    // lock leaves another program's lab alone.
    bool removed = g_lockFd < 0 || Down(error);
    ReleaseLabLock();
    return removed;
}

CommandResult RouteClientThroughRouter() {
    // Replaces the client's default route with one through the router on lan0.
    return RunInClient(std::string("ip route replace default via ") + kRouterAddress + " dev lan0");
}

CommandResult RestoreClientRoute() {
    // The unreachable default leaves the client with no route out until RouteClientThroughRouter
    // runs.
    return RunInClient("ip route replace unreachable default");
}

}  // namespace lab
