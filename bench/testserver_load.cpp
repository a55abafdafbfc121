// Loads sluice-testserver on loopback the way an attacker and a crowd would,
// and prints what a normal client got and what the server's memory did:
//
//   build/bench/testserver_load build/testserver/sluice-testserver
//
// 1. One address (127.0.0.2) holds 200 connections that send a byte a second,
//    while a normal client from other loopback addresses asks once a second
//    for 20 s. Goal: at least 20 of 21 answers other than 503.
// 2. 40,000 source addresses (127.1.0.0 to 127.1.156.63) ask once each. Goal:
//    the server's RSS stays under 16 MB during the run and after it.
//
// Traffic goes to 127.0.0.1 only, from 127.0.0.0/8 source addresses. Not a
// test: never registered with CTest.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int g_port = 0;

int FreePort() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// A connection to the server from source, or -1.
int Connect(const std::string& source, bool blocking = true) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (blocking ? 0 : SOCK_NONBLOCK), 0);
    sockaddr_in from{}, to{};
    from.sin_family = to.sin_family = AF_INET;
    inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    to.sin_port = htons(static_cast<uint16_t>(g_port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval limit{6, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS)) {
        close(fd);
        return -1;
    }
    return fd;
}

// The status of one request from source (0: no answer).
int Ask(const std::string& source, const std::string& request) {
    int fd = Connect(source);
    if (fd < 0) return 0;
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer;
    char buffer[1024];
    for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, n);
    close(fd);
    return answer.size() > 12 ? std::atoi(answer.substr(9, 3).c_str()) : 0;
}

long RssKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, 6, "VmRSS:") == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

pid_t StartServer(const char* program) {
    g_port = FreePort();
    pid_t pid = fork();
    if (pid == 0) {
        std::string listen = "127.0.0.1:" + std::to_string(g_port);
        freopen("/dev/null", "w", stdout);
        execl(program, program, "--listen", listen.c_str(), "--allow-private", "--per-minute", "60",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    for (int i = 0; i < 100; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (Ask("127.0.0.1", "GET /cgi-bin/whoami HTTP/1.0\r\n\r\n") == 200) return pid;
    }
    kill(pid, SIGKILL);
    return -1;
}

void StopServer(pid_t pid) {
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}

// Keeps 200 connections from one address open, each sending one byte a
// second and reconnecting when the server closes it, until end.
void SlowLoris(Clock::time_point end) {
    std::vector<int> fds(200, -1);
    const char* head = "GET /cgi-bin/port_scan.php?port=9 HTTP/1.0\r\n";
    std::vector<size_t> sent(fds.size(), 0);
    while (Clock::now() < end) {
        for (size_t i = 0; i < fds.size(); ++i) {
            char drop[512];
            if (fds[i] >= 0 && recv(fds[i], drop, sizeof drop, MSG_DONTWAIT) == 0) {
                close(fds[i]);
                fds[i] = -1;
            }
            if (fds[i] < 0) {
                fds[i] = Connect("127.0.0.2", false);
                sent[i] = 0;
                continue;
            }
            send(fds[i], head + sent[i] % 40, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            ++sent[i];
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    for (int fd : fds) {
        if (fd >= 0) close(fd);
    }
}

void SlowClientRun(const char* program) {
    pid_t pid = StartServer(program);
    if (pid < 0) return;
    int closedPort = FreePort();
    std::string probe =
        "GET /cgi-bin/port_scan.php?port=" + std::to_string(closedPort) + " HTTP/1.0\r\n\r\n";
    Clock::time_point start = Clock::now();
    std::thread attacker(SlowLoris, start + std::chrono::seconds(22));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    int answered = 0, counts503 = 0;
    for (int i = 0; i <= 20; ++i) {
        Clock::time_point next = Clock::now() + std::chrono::seconds(1);
        int status = Ask("127.0.0." + std::to_string(10 + i % 3), probe);
        if (status != 503 && status != 0) ++answered;
        if (status == 503) ++counts503;
        std::printf("  request %2d: %d\n", i + 1, status);
        std::this_thread::sleep_until(next);
    }
    attacker.join();
    std::printf("slow connections: %d of 21 answered other than 503 (%d got 503)\n", answered,
                counts503);
    StopServer(pid);
}

void ManyAddressesRun(const char* program) {
    pid_t pid = StartServer(program);
    if (pid < 0) return;
    long before = RssKb(pid), peak = before;
    int ok = 0;
    const std::string whoami = "GET /cgi-bin/whoami HTTP/1.0\r\n\r\n";
    Clock::time_point start = Clock::now();
    for (int i = 0; i < 40000; ++i) {
        std::string source = "127.1." + std::to_string(i / 256) + "." + std::to_string(i % 256);
        if (Ask(source, whoami) == 200) ++ok;
        if (i % 1000 == 999) {
            long rss = RssKb(pid);
            if (rss > peak) peak = rss;
        }
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    long after = RssKb(pid);
    std::printf(
        "40000 addresses: %d answered 200 in %.1f s; RSS %ld kB before, peak %ld kB, "
        "%ld kB after\n",
        ok, seconds, before, peak, after);
    StopServer(pid);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: testserver_load PATH-TO-sluice-testserver\n");
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    SlowClientRun(argv[1]);
    ManyAddressesRun(argv[1]);
    return 0;
}
