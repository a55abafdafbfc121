// The sluice-testserver program under a closed standard output and a low
// open-file limit: it keeps answering and ends cleanly on SIGTERM.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/loopback_tcp.h"

namespace {

// A loopback port nothing listens on, for the program to listen on.
int FreePort() {
    return HeldClosedPort().Release();
}

int Connect(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval limit{6, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Sends request on fd and returns the answer's status code (0 for none).
int Status(int fd, const std::string& request) {
    if (fd < 0) return 0;
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer;
    char buffer[1024];
    for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, n);
    close(fd);
    return answer.size() > 12 ? std::atoi(answer.substr(9, 3).c_str()) : 0;
}

const char kWhoami[] = "GET /cgi-bin/whoami HTTP/1.0\r\n\r\n";

TEST(TestServerProcessTest, SurvivesClosedOutputAndFewOpenFiles) {
    int port = FreePort();
    int output[2];
    ASSERT_EQ(0, pipe2(output, O_CLOEXEC));
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        rlimit files{16, 16};
        setrlimit(RLIMIT_NOFILE, &files);
        dup2(output[1], STDOUT_FILENO);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        std::string listen = "127.0.0.1:" + std::to_string(port);
        execl(SLUICE_TESTSERVER, SLUICE_TESTSERVER, "--listen", listen.c_str(), "--per-minute",
              "1000", "--allow-private", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(output[1]);
    close(output[0]);  // nobody reads the log: every write fails with EPIPE
    int status = 0;
    for (int i = 0; i < 100 && status != 200; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        status = Status(Connect(port), kWhoami);
    }
    EXPECT_EQ(200, status);
    // More connections at once than descriptors: some are refused, none
    // crash or stall the server.
    std::vector<int> many;
    for (int i = 0; i < 40; ++i) many.push_back(Connect(port));
    for (int fd : many) Status(fd, kWhoami);
    HeldClosedPort closed;
    std::string probe =
        "GET /cgi-bin/port_scan.php?port=" + std::to_string(closed.port()) + " HTTP/1.0\r\n\r\n";
    status = 0;
    for (int i = 0; i < 40 && status != 200; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        status = Status(Connect(port), probe);
    }
    EXPECT_EQ(200, status);
    EXPECT_EQ(200, Status(Connect(port), kWhoami));
    kill(pid, SIGTERM);
    int exit = -1;
    for (int i = 0; i < 100 && waitpid(pid, &exit, WNOHANG) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (exit == -1) {
        kill(pid, SIGKILL);
        waitpid(pid, &exit, 0);
    }
    EXPECT_TRUE(WIFEXITED(exit)) << "signal " << (WIFSIGNALED(exit) ? WTERMSIG(exit) : 0);
    EXPECT_EQ(0, WIFEXITED(exit) ? WEXITSTATUS(exit) : -1);
}

// The exit code of the program run with arguments, its output dropped; -1
// when it does not end within 5 s.
int ExitCode(std::vector<std::string> arguments) {
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        std::vector<char*> argv = {const_cast<char*>(SLUICE_TESTSERVER)};
        for (std::string& argument : arguments) argv.push_back(&argument[0]);
        argv.push_back(nullptr);
        execv(SLUICE_TESTSERVER, argv.data());
        _exit(127);
    }
    int status = 0;
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

TEST(TestServerProcessTest, BadOptionsEndWithTheUsage) {
    const std::vector<std::vector<std::string>> bad = {
        {"--listen", "127.0.0.1: 8080"}, {"--listen", " 127.0.0.1:8080"},
        {"--listen", "127.0.0.1:8080 "}, {"--listen", "::1:8080"},
        {"--listen", "[::1]8080"},       {"--listen", "[]:8080"},
        {"--per-address", "0"},          {"--head-ms", "1s"},
        {"--allow-private", "yes"},      {"--per-minute"},
    };
    for (const std::vector<std::string>& arguments : bad) {
        SCOPED_TRACE(arguments[0] + " " + (arguments.size() > 1 ? arguments[1] : ""));
        EXPECT_EQ(2, ExitCode(arguments));
    }
    EXPECT_EQ(0, ExitCode({"--help"}));
}

}  // namespace
