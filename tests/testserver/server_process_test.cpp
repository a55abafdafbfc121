// The sluice-testserver program under a closed standard output and a low
// open-file limit: it keeps answering and ends cleanly on SIGTERM.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/foundation/scratch_folder.h"
#include "tests/support/background_run.h"
#include "tests/support/held_port.h"
#include "tests/support/poll_until.h"

namespace {

// The longest wait for the program to answer, to end, or to start answering
// again after a flood.
constexpr int kWaitMs = 30000;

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

// In the program's process: few open files, and a standard output whose
// reader is gone, so that every write of the log fails with EPIPE.
void ClosedOutputAndFewFiles(int output) {
    rlimit files{16, 16};
    setrlimit(RLIMIT_NOFILE, &files);
    dup2(output, STDOUT_FILENO);
}

TEST(TestServerProcessTest, SurvivesClosedOutputAndFewOpenFiles) {
    HeldPort held;  // the program takes it over as it listens
    int port = held.port();
    ASSERT_NE(0, port);
    int output[2];
    ASSERT_EQ(0, pipe2(output, O_CLOEXEC));
    ScratchFolder folder;
    BackgroundRun run;
    int writeEnd = output[1];
    ASSERT_TRUE(run.Start({folder.Path(),
                           SLUICE_TESTSERVER,
                           {"--listen", "127.0.0.1:" + std::to_string(port), "--per-minute", "1000",
                            "--allow-private"},
                           [writeEnd] { ClosedOutputAndFewFiles(writeEnd); }}));
    close(output[1]);
    close(output[0]);  // nobody reads the log
    EXPECT_TRUE(PollUntil("the first answer", kWaitMs,
                          [&] { return Status(Connect(port), kWhoami) == 200; }))
        << run.Output() << run.EndState();
    // More connections at once than descriptors: some are refused, none
    // crash or stall the server.
    std::vector<int> many;
    for (int i = 0; i < 40; ++i) many.push_back(Connect(port));
    for (int fd : many) Status(fd, kWhoami);
    HeldPort closed;
    std::string probe =
        "GET /cgi-bin/port_scan.php?port=" + std::to_string(closed.port()) + " HTTP/1.0\r\n\r\n";
    EXPECT_TRUE(PollUntil("a probe answered after the flood", kWaitMs, [&] {
        return Status(Connect(port), probe) == 200;
    })) << run.EndState();
    EXPECT_EQ(200, Status(Connect(port), kWhoami));
    EXPECT_EQ(0, run.Terminate()) << run.EndState();
}

// The exit code of the program run with arguments; -1 when it does not end
// in time.
int ExitCode(const std::vector<std::string>& arguments) {
    ScratchFolder folder;
    BackgroundRun run;
    if (!run.Start({folder.Path(), SLUICE_TESTSERVER, arguments, nullptr})) return -1;
    return run.WaitForExit(kWaitMs);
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
