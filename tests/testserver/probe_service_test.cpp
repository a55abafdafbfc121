// sluice-testserver on loopback: the request it accepts, the probe back to the
// requester only, and its limits (rate per address, request size, slow heads).
#include "testserver/probe_service.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/memfile.h"
#include "net/http_exchange.h"
#include "platform/probe_listen.h"
#include "platform/socket.h"
#include "tests/support/held_port.h"
#include "tests/support/poll_until.h"
#include "testserver/probe_request.h"

namespace {

struct RequestCase {
    const char* head;
    int status;
    int port;
    bool udp;
};

TEST(ProbeRequestTest, AcceptsOnlyTheProbeScriptWithAPort) {
    const RequestCase cases[] = {
        {"GET /cgi-bin/port_scan.php?port=28800 HTTP/1.0\r\n\r\n", 200, 28800, false},
        {"GET /tools/cgi-bin/port_scan.php?port=1&prot=1 HTTP/1.0\r\n\r\n", 200, 1, true},
        {"GET /cgi-bin/port_scan.php?prot=1&port=65535 HTTP/1.1\r\nHost: x\r\n\r\n", 200, 65535,
         true},
        {"GET /cgi-bin/port_scan.php?port=28800&host=10.1.2.3 HTTP/1.0\r\n\r\n", 200, 28800, false},
        {"GET /cgi-bin/port_scan.php?port=0 HTTP/1.0\r\n\r\n", 400, 0, false},
        {"GET /cgi-bin/port_scan.php?port=65536 HTTP/1.0\r\n\r\n", 400, 0, false},
        {"GET /cgi-bin/port_scan.php?port=8o HTTP/1.0\r\n\r\n", 400, 0, false},
        {"GET /cgi-bin/port_scan.php?port=-80 HTTP/1.0\r\n\r\n", 400, 0, false},
        {"GET /cgi-bin/port_scan.php HTTP/1.0\r\n\r\n", 400, 0, false},
        {"GET /index.html?port=80 HTTP/1.0\r\n\r\n", 404, 0, false},
        {"POST /cgi-bin/port_scan.php?port=80 HTTP/1.0\r\n\r\n", 405, 0, false},
        {"garbage\r\n\r\n", 400, 0, false},
        {"GET /cgi-bin/whoami HTTP/1.1\r\nHost: x\r\n\r\n", 200, 0, false},
        {"GET /tools/cgi-bin/whoami?port=80 HTTP/1.0\r\n\r\n", 200, 0, false},
        {"GET /cgi-bin/whoami/x HTTP/1.0\r\n\r\n", 404, 0, false},
        {"POST /cgi-bin/whoami HTTP/1.0\r\n\r\n", 405, 0, false},
        {"GET /cgi-bin/port_scan.php?port=80\r\n\r\n", 400, 0, false},
        {"GET /cgi-bin/port_scan.php?port=80 FTP/1.0\r\n\r\n", 400, 0, false},
        {"GET /cgi-bin/port_scan.php?port=80 HTTP/2.0\r\n\r\n", 505, 0, false},
        {"GET /cgi-bin/port_scan.php?port=80 HTTP/0.9\r\n\r\n", 505, 0, false},
    };
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.head);
        Probe probe;
        EXPECT_EQ(c.status, ParseProbeRequest(c.head, &probe));
        if (c.status != 200) continue;
        EXPECT_EQ(std::string(c.head).find("whoami") != std::string::npos, probe.whoami);
        EXPECT_EQ(c.port, probe.port);
        EXPECT_EQ(c.udp, probe.udp);
    }
    EXPECT_EQ("GET /a?b=?? HTTP/1.0", LoggableRequestLine("GET /a?b=\x1b\xff HTTP/1.0\r\n"));
    EXPECT_EQ(200u, LoggableRequestLine("GET /" + std::string(500, 'a')).size());
}

class TestServerTest : public ::testing::Test {
  protected:
    void Start(int perMinute = 100,
               const std::function<void(TestServerOptions&)>& tweak = nullptr) {
        TestServerOptions options;
        options.address = "127.0.0.1";
        options.port = 0;
        options.perMinute = perMinute;
        options.allowPrivate = true;
        if (tweak) tweak(options);
        options.log = [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(logMutex_);
            log_.push_back(line);
            logged_.notify_all();
        };
        server_ = std::make_unique<TestServer>(options);
        std::string error;
        ASSERT_TRUE(server_->Start(&error)) << error;
    }
    void TearDown() override {
        if (server_) server_->Stop();
    }

    // A loopback port that refuses connections until the test ends.
    int ClosedPort() {
        held_.push_back(std::make_unique<HeldPort>());
        EXPECT_NE(0, held_.back()->port()) << "no loopback port to hold";
        return held_.back()->port();
    }

    // Sends request bytes and returns the status; body receives the page.
    int Send(const std::string& request, std::string* body = nullptr) {
        MemFile* out = MemOpen(std::to_string(request.size() + 1).c_str(), "mw");
        MemWrite(out, request.data(), request.size());
        MemFile* in = MemOpen("3000", "mw");
        int status = HttpExchange("127.0.0.1", std::to_string(server_->Port()).c_str(), out, in,
                                  6000, nullptr);
        if (body) body->assign(MemData(in), MemLength(in));
        MemClose(out);
        MemClose(in);
        return status;
    }
    // Sends request bytes over a socket of its own from source (a loopback
    // address) and returns all that comes back; sourcePort receives the
    // connection's local port.
    std::string Exchange(const std::string& request, int* sourcePort,
                         const char* source = "127.0.0.1") {
        int fd = Connect(source);
        std::string answer;
        if (fd >= 0) {
            sockaddr_in local{};
            socklen_t length = sizeof local;
            getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
            *sourcePort = ntohs(local.sin_port);
            send(fd, request.data(), request.size(), MSG_NOSIGNAL);
            char buffer[1024];
            for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, n);
        }
        close(fd);
        return answer;
    }
    // A connection to the server from source, or -1.
    int Connect(const char* source = "127.0.0.1") {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in from{}, server{};
        from.sin_family = server.sin_family = AF_INET;
        inet_pton(AF_INET, source, &from.sin_addr);
        server.sin_port = htons(static_cast<uint16_t>(server_->Port()));
        server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        timeval limit{6, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
            connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
            close(fd);
            return -1;
        }
        return fd;
    }
    // The status line's code of what fd receives until the server closes.
    static int StatusOf(int fd) {
        std::string answer;
        char buffer[1024];
        for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, n);
        close(fd);
        return answer.size() > 12 ? std::atoi(answer.substr(9, 3).c_str()) : 0;
    }
    int Probe(const std::string& query, std::string* body = nullptr) {
        return Send("GET /cgi-bin/port_scan.php?" + query + " HTTP/1.0\r\n\r\n", body);
    }

    // The log lines once there are count of them (the server writes a line
    // after the answer, so it may come a moment later); fewer after 5 s.
    std::vector<std::string> Log(size_t count) {
        std::unique_lock<std::mutex> lock(logMutex_);
        logged_.wait_for(lock, std::chrono::seconds(5), [&] { return log_.size() >= count; });
        return log_;
    }

    std::unique_ptr<TestServer> server_;
    std::mutex logMutex_;
    std::condition_variable logged_;
    std::vector<std::string> log_;
    std::vector<std::unique_ptr<HeldPort>> held_;
};

TEST_F(TestServerTest, TcpProbeReachesTheRequesterAndSaysSo) {
    Start();
    int port = 0;
    platform::Socket listener = platform::TcpListen("127.0.0.1", 0, &port);
    ASSERT_NE(platform::kNoSocket, listener);
    std::string body;
    // A host named in the request is ignored: the probe goes to the requester.
    EXPECT_EQ(200, Probe("port=" + std::to_string(port) + "&host=192.0.2.1", &body));
    EXPECT_NE(std::string::npos, body.find("あなたの"));
    EXPECT_NE(std::string::npos, body.find(": reached<"));
    EXPECT_NE(std::string::npos, body.find("\nresult: reached\n"));
    platform::Socket accepted = platform::TcpAccept(listener);
    ASSERT_NE(platform::kNoSocket, accepted);
    char request[100] = {};
    ASSERT_TRUE(platform::SocketReady(accepted, platform::SocketEvent::kReadable, 1000));
    EXPECT_EQ(std::string(kProbeRequestLine),
              std::string(request, platform::SocketRecv(accepted, request, sizeof request)));
    platform::CloseSocket(accepted);
    platform::CloseSocket(listener);
    std::vector<std::string> log = Log(1);
    ASSERT_EQ(1u, log.size());
    EXPECT_NE(std::string::npos, log[0].find(" 127.0.0.1 \"GET /cgi-bin/port_scan.php?port="));
    EXPECT_NE(std::string::npos, log[0].find("\" 200 reached "));
}

// The page and the whoami answer name the address and source port the server
// saw; whoami probes nothing but counts against the same per-minute budget.
TEST_F(TestServerTest, SeenLineNamesTheRequestersAddressAndPort) {
    Start(2);
    int port = ClosedPort();
    int source = 0;
    std::string page = Exchange(
        "GET /cgi-bin/port_scan.php?port=" + std::to_string(port) + " HTTP/1.0\r\n\r\n", &source);
    EXPECT_NE(std::string::npos, page.find("あなたの"));
    EXPECT_NE(std::string::npos, page.find(": not reached<"));
    EXPECT_NE(std::string::npos, page.find("\nresult: not-reached\n"));
    EXPECT_NE(std::string::npos, page.find("\nseen: 127.0.0.1 " + std::to_string(source) + "\n"));
    std::string answer = Exchange("GET /cgi-bin/whoami HTTP/1.1\r\nHost: x\r\n\r\n", &source);
    EXPECT_EQ(0u, answer.find("HTTP/1.0 200 "));
    EXPECT_NE(std::string::npos, answer.find("Content-Type: text/plain"));
    std::string body = answer.substr(answer.find("\r\n\r\n") + 4);
    EXPECT_EQ("seen: 127.0.0.1 " + std::to_string(source) + "\n", body);
    // Over the budget: busy, with when to try again, in words a client can read.
    std::string busy = Exchange("GET /cgi-bin/whoami HTTP/1.0\r\n\r\n", &source);
    EXPECT_EQ(0u, busy.find("HTTP/1.0 429 "));
    EXPECT_NE(std::string::npos, busy.find("\r\nRetry-After: 60\r\n")) << busy;
    EXPECT_NE(std::string::npos, busy.find("\r\n\r\nToo Many Requests\nresult: busy\n")) << busy;
    std::vector<std::string> log = Log(3);
    ASSERT_EQ(3u, log.size());
    // Each connection logs when it ends, so the lines may come in any order.
    EXPECT_EQ(1, std::count_if(log.begin(), log.end(), [](const std::string& line) {
                  return line.find("\" 200 whoami ") != std::string::npos;
              }));
}

TEST_F(TestServerTest, ClosedPortIsNotReached) {
    Start();
    int port = ClosedPort();
    std::string body;
    EXPECT_EQ(200, Probe("port=" + std::to_string(port), &body));
    EXPECT_NE(std::string::npos, body.find("あなたの"));
    EXPECT_NE(std::string::npos, body.find(": not reached<"));
}

TEST_F(TestServerTest, UdpProbeIsOneSmallDatagram) {
    Start();
    // The system chooses the port as it binds the socket: no other suite
    // can take it in between.
    platform::Socket socket = platform::kNoSocket;
    ASSERT_EQ(platform::kListenOk,
              platform::OpenTestListener(platform::ListenKind::kUdp, 0, &socket));
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    ASSERT_EQ(0, getsockname(socket, reinterpret_cast<sockaddr*>(&bound), &length));
    int port = ntohs(bound.sin_port);
    std::string body;
    EXPECT_EQ(200, Probe("port=" + std::to_string(port) + "&prot=1", &body));
    EXPECT_NE(std::string::npos, body.find(": sent<"));
    EXPECT_NE(std::string::npos, body.find("\nresult: sent\n"));
    ASSERT_TRUE(platform::SocketReady(socket, platform::SocketEvent::kReadable, 1000));
    char datagram[2000];
    int size = platform::SocketRecv(socket, datagram, sizeof datagram);
    EXPECT_EQ(std::string(kProbeDatagram), std::string(datagram, size > 0 ? size : 0));
    EXPECT_LE(size, 64);
    EXPECT_FALSE(platform::SocketReady(socket, platform::SocketEvent::kReadable, 200));
    platform::CloseSocket(socket);
}

TEST_F(TestServerTest, RateCapRefusesWithoutProbing) {
    Start(2);
    int port = 0;
    platform::Socket listener = platform::TcpListen("127.0.0.1", 0, &port);
    std::string query = "port=" + std::to_string(port);
    EXPECT_EQ(200, Probe(query));
    EXPECT_EQ(200, Probe(query));
    EXPECT_EQ(429, Probe(query));
    int accepted = 0;
    for (platform::Socket s; (s = platform::TcpAccept(listener)) != platform::kNoSocket;) {
        platform::CloseSocket(s);
        ++accepted;
    }
    EXPECT_EQ(2, accepted);
    platform::CloseSocket(listener);
}

TEST_F(TestServerTest, OversizedOrBadRequestsAreRefused) {
    Start();
    EXPECT_EQ(413, Send("GET /cgi-bin/port_scan.php?port=80 HTTP/1.0\r\nX: " +
                        std::string(5000, 'a') + "\r\n\r\n"));
    EXPECT_EQ(404, Send("GET / HTTP/1.0\r\n\r\n"));
    EXPECT_EQ(400, Probe("port=99999"));
    // A head that never ends is given up after the head time.
    EXPECT_EQ(408, Send("GET /cgi-bin/port_scan.php?port=80 HTTP/1.0\r\n"));
    for (const std::string& line : Log(4)) EXPECT_EQ(std::string::npos, line.find("reached"));
}

// Without --allow-private a loopback requester is never probed: 403 with the
// reason, while whoami, which probes nothing, still answers.
TEST_F(TestServerTest, SpecialRequesterIsRefusedWith403) {
    Start(100, [](TestServerOptions& options) { options.allowPrivate = false; });
    int port = 0;
    platform::Socket listener = platform::TcpListen("127.0.0.1", 0, &port);
    int source = 0;
    std::string answer = Exchange(
        "GET /cgi-bin/port_scan.php?port=" + std::to_string(port) + " HTTP/1.0\r\n\r\n", &source);
    EXPECT_EQ(0u, answer.find("HTTP/1.0 403 Forbidden"));
    EXPECT_NE(std::string::npos, answer.find("loopback address (127.0.0.0/8)"));
    EXPECT_NE(std::string::npos, answer.find("\nresult: refused\n"));
    EXPECT_EQ(std::string::npos, answer.find("Retry-After"));
    EXPECT_EQ(platform::kNoSocket, platform::TcpAccept(listener));
    platform::CloseSocket(listener);
    answer = Exchange("GET /cgi-bin/whoami HTTP/1.0\r\n\r\n", &source);
    EXPECT_EQ(0u, answer.find("HTTP/1.0 200 "));
}

// Connections still sending their head count per address: one address past
// its cap is refused at once, another address is still served, and the slow
// heads are given up after the head time.
TEST_F(TestServerTest, PerAddressCapAndHeadDeadline) {
    Start(100, [](TestServerOptions& options) {
        options.perAddress = 2;
        options.headMs = 500;
    });
    int slow[2] = {Connect(), Connect()};
    ASSERT_GE(slow[0], 0);
    ASSERT_GE(slow[1], 0);
    send(slow[0], "GET /cgi", 8, MSG_NOSIGNAL);
    int third = Connect();
    ASSERT_GE(third, 0);
    EXPECT_EQ(429, StatusOf(third));
    int other = 0;
    EXPECT_EQ(0u, Exchange("GET /cgi-bin/whoami HTTP/1.0\r\n\r\n", &other, "127.0.0.2")
                      .find("HTTP/1.0 200 "));
    // The 408 comes before the client gives up waiting (6 s, twelve head
    // times): a server that kept slow heads forever gives no status at all.
    EXPECT_EQ(408, StatusOf(slow[0]));
    EXPECT_EQ(408, StatusOf(slow[1]));
    // Once they are gone, the address may connect again.
    int again = 0;
    EXPECT_TRUE(PollUntil("the address served again", 30000, [&] {
        return Exchange("GET /cgi-bin/whoami HTTP/1.0\r\n\r\n", &again).find("HTTP/1.0 200 ") == 0;
    }));
}

// A probe thread or probe socket the system will not give: 503 and one log
// line naming it, and the probe slot comes back for the next request.
TEST_F(TestServerTest, ThreadOrSocketFailureGives503AndFreesTheSlot) {
    for (const char* resource : {"thread", "socket"}) {
        SCOPED_TRACE(resource);
        auto failing = std::make_shared<std::atomic<bool>>(true);
        Start(100, [&](TestServerOptions& options) {
            options.maxConcurrent = 1;
            options.failure = [failing, resource](const char* what) {
                return *failing && std::string(what) == resource;
            };
        });
        std::string query = "port=" + std::to_string(ClosedPort());
        EXPECT_EQ(503, Probe(query));
        EXPECT_EQ(503, Probe(query));
        *failing = false;
        std::string body;
        EXPECT_EQ(200, Probe(query, &body));
        EXPECT_NE(std::string::npos, body.find(": not reached<"));
        std::vector<std::string> log = Log(4);
        std::string expected = std::string(resource) == "thread" ? "cannot start a probe thread"
                                                                 : "cannot make a probe to";
        EXPECT_EQ(2, std::count_if(log.begin(), log.end(), [&](const std::string& line) {
                      return line.find(expected) != std::string::npos;
                  }));
        server_->Stop();
        std::lock_guard<std::mutex> lock(logMutex_);
        log_.clear();
    }
}

// Over IPv6 the probe goes back over IPv6 to the requester's own address, and
// the seen line names it.
TEST_F(TestServerTest, Ipv6RequestIsProbedBackOverIpv6) {
    Start(100, [](TestServerOptions& options) { options.address = "::1"; });
    int target = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    socklen_t length = sizeof address;
    ASSERT_EQ(0, bind(target, reinterpret_cast<sockaddr*>(&address), sizeof address));
    ASSERT_EQ(0, listen(target, 4));
    getsockname(target, reinterpret_cast<sockaddr*>(&address), &length);
    int targetPort = ntohs(address.sin6_port);
    int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    address.sin6_port = htons(static_cast<uint16_t>(server_->Port()));
    ASSERT_EQ(0, connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address));
    std::string request =
        "GET /cgi-bin/port_scan.php?port=" + std::to_string(targetPort) + " HTTP/1.1\r\n\r\n";
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    sockaddr_in6 local{};
    length = sizeof local;
    getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    std::string answer;
    char buffer[1024];
    for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, n);
    close(fd);
    EXPECT_NE(std::string::npos, answer.find(": reached<"));
    EXPECT_NE(std::string::npos,
              answer.find("\nseen: ::1 " + std::to_string(ntohs(local.sin6_port))));
    sockaddr_in6 prober{};
    length = sizeof prober;
    int accepted = accept(target, reinterpret_cast<sockaddr*>(&prober), &length);
    EXPECT_GE(accepted, 0);
    EXPECT_EQ(AF_INET6, prober.sin6_family);
    if (accepted >= 0) close(accepted);
    close(target);
}

}  // namespace
