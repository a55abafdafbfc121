// The request object's requests over the program's own client, against
// scripted routers on the loopback interface: what goes on the wire, the
// answers of routers that keep their connections open or frame their
// answers oddly, and the failures a broken or hostile router causes.
#include "net/router_http.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "tests/support/fake_http_server.h"
#include "tests/support/held_port.h"

namespace {

using platform::XmlHttpAnswer;
using platform::XmlHttpRequest;
using platform::XmlHttpResult;

class OwnHttpTest : public ::testing::Test {
  protected:
    XmlHttpResult Send(const std::string& path, int limitMs = 3000) {
        request_.url = router_.Url(path);
        request_.timeLimitMs = limitMs;
        return OwnHttpSend(request_, answer_);
    }

    FakeHttpServer router_;
    XmlHttpRequest request_;
    XmlHttpAnswer answer_;
};

TEST_F(OwnHttpTest, PostCarriesHostWithPortLengthHeadersAndBody) {
    router_.Enqueue(FakeAnswer::Http(200, "<ok/>"));
    request_.method = "POST";
    request_.headers = {"SOAPAction: urn:x#AddPortMapping", "Content-Type: text/xml"};
    request_.body = "<envelope>\xe3\x81\x82</envelope>";
    ASSERT_EQ(Send("/ctl/IPConn"), XmlHttpResult::kOk) << answer_.error;
    EXPECT_EQ(answer_.status, 200);
    EXPECT_EQ(answer_.body, "<ok/>");
    ASSERT_TRUE(router_.WaitForRequests(1, 1000));
    FakeRequest got = router_.Requests()[0];
    EXPECT_EQ(got.method, "POST");
    EXPECT_EQ(got.target, "/ctl/IPConn");
    EXPECT_EQ(got.version, "HTTP/1.1");
    EXPECT_EQ(got.Header("Host"), "127.0.0.1:" + router_.PortText());
    EXPECT_EQ(got.Header("SOAPAction"), "urn:x#AddPortMapping");
    EXPECT_EQ(got.Header("Content-Length"), std::to_string(request_.body.size()));
    EXPECT_EQ(got.Header("Connection"), "close");
    EXPECT_EQ(got.body, request_.body);
}

// Each router keeps its connection open well past the time limit after its
// answer: the answer must be taken where its framing ends it, never by
// waiting for the close.
TEST_F(OwnHttpTest, AnswersOfRoutersThatKeepTheConnectionOpen) {
    struct Case {
        const char* name;
        std::string answer;
        int status;
        std::string body;
    };
    const Case cases[] = {
        {"sized", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", 200, "hello"},
        {"sized, then stray bytes", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokJUNK", 200,
         "ok"},
        {"empty by its length", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", 200, ""},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\n<a>\r\n0\r\n\r\n",
         200, "<a>"},
        {"interim heads first",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\n\r\n"
         "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 7\r\n\r\n<fault>",
         500, "<fault>"},
        {"no body by its status", "HTTP/1.1 204 No Content\r\n\r\n", 204, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeAnswer answer = FakeAnswer::Raw(c.answer).InPieces(7, 5);
        answer.holdMs = 10000;
        router_.Enqueue(answer);
        ASSERT_EQ(Send("/x", 4000), XmlHttpResult::kOk) << answer_.error;
        EXPECT_EQ(answer_.status, c.status);
        EXPECT_EQ(answer_.body, c.body);
    }
}

TEST_F(OwnHttpTest, ABodyWithoutLengthEndsWithTheClose) {
    router_.Enqueue(FakeAnswer::Raw("HTTP/1.0 200 OK\r\n\r\n<root/>").InPieces(3, 5));
    ASSERT_EQ(Send("/rootDesc.xml"), XmlHttpResult::kOk) << answer_.error;
    EXPECT_EQ(answer_.body, "<root/>");
    EXPECT_EQ(router_.Requests()[0].method, "GET");
}

TEST_F(OwnHttpTest, BrokenAnswersAreNoAnswer) {
    const std::string tooLong(1024 * 1024 + 1, 'x');
    const std::string answers[] = {
        "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel",
        "HTTP/1.1 200 OK\r\n\r\n" + tooLong,
        "HTTP/1.1 100 Continue\r\n\r\n",
    };
    for (const std::string& bytes : answers) {
        SCOPED_TRACE(bytes.substr(0, 60));
        router_.Enqueue(FakeAnswer::Raw(bytes));
        EXPECT_EQ(Send("/x"), XmlHttpResult::kNoAnswer);
        EXPECT_EQ(answer_.body, "");
    }
}

TEST_F(OwnHttpTest, ASilentRouterCostsTheTimeLimitOnly) {
    router_.Enqueue(FakeAnswer::Silent());
    EXPECT_EQ(Send("/x", 300), XmlHttpResult::kTimedOut);
}

TEST_F(OwnHttpTest, RequestsThatMustNotBeSentAreRefused) {
    const XmlHttpRequest refused[] = {
        {"GET", "https://127.0.0.1/", {}, "", 1000, "", false},
        {"GET", "file:///etc/passwd", {}, "", 1000, "", false},
        {"PUT", router_.Url("/x"), {}, "", 1000, "", false},
        {"POST", router_.Url("/x"), {"SOAPAction: a\r\nX-Injected: 1"}, "", 1000, "", false},
    };
    for (const XmlHttpRequest& request : refused) {
        SCOPED_TRACE(request.url);
        EXPECT_EQ(OwnHttpSend(request, answer_), XmlHttpResult::kRefused);
    }
    EXPECT_EQ(router_.ConnectionCount(), 0);
}

TEST_F(OwnHttpTest, NoConnectionIsASendFailure) {
    HeldPort closed;
    XmlHttpRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(closed.port()) + "/x";
    EXPECT_EQ(OwnHttpSend(request, answer_), XmlHttpResult::kSendFailed);
    // A source address of the other family, or IPv6 asked of an IPv4 host.
    request_.sourceAddress = "::1";
    EXPECT_EQ(Send("/x"), XmlHttpResult::kSendFailed);
    request_.sourceAddress = "";
    request_.ipv6Only = true;
    EXPECT_EQ(Send("/x"), XmlHttpResult::kSendFailed);
    EXPECT_EQ(router_.ConnectionCount(), 0);
}

TEST_F(OwnHttpTest, SendsFromTheGivenSourceAddress) {
    router_.Enqueue(FakeAnswer::Http(200, "ok"));
    request_.sourceAddress = "127.0.0.1";
    EXPECT_EQ(Send("/x"), XmlHttpResult::kOk) << answer_.error;
}

// A one-answer router on [::1]: what it received, once it has answered.
class Ipv6Router {
  public:
    Ipv6Router() {
        listener_ = socket(AF_INET6, SOCK_STREAM, 0);
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_loopback;
        socklen_t length = sizeof address;
        bool ok = bind(listener_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
                  listen(listener_, 1) == 0 &&
                  getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0;
        port_ = ok ? ntohs(address.sin6_port) : 0;
        if (ok) server_ = std::thread([this] { Serve(); });
    }
    ~Ipv6Router() {
        shutdown(listener_, SHUT_RDWR);
        if (server_.joinable()) server_.join();
        close(listener_);
    }
    int port() const { return port_; }
    std::string Received() {
        if (server_.joinable()) server_.join();
        return received_;
    }

  private:
    void Serve() {
        int peer = accept(listener_, nullptr, nullptr);
        if (peer < 0) return;
        char buffer[4096];
        while (received_.find("\r\n\r\n") == std::string::npos) {
            ssize_t n = recv(peer, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            received_.append(buffer, static_cast<size_t>(n));
        }
        const char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n<v6>";
        send(peer, answer, sizeof answer - 1, MSG_NOSIGNAL);
        close(peer);
    }

    int listener_ = -1;
    int port_ = 0;
    std::thread server_;
    std::string received_;
};

TEST(OwnHttpIpv6, BracketedLiteralFromAnIpv6Source) {
    Ipv6Router router;
    ASSERT_NE(router.port(), 0);
    XmlHttpRequest request;
    request.url = "http://[::1]:" + std::to_string(router.port()) + "/ctl/IP6FCtl";
    request.sourceAddress = "::1";
    request.ipv6Only = true;
    XmlHttpAnswer answer;
    ASSERT_EQ(OwnHttpSend(request, answer), XmlHttpResult::kOk) << answer.error;
    EXPECT_EQ(answer.body, "<v6>");
    std::string received = router.Received();
    EXPECT_EQ(received.rfind("GET /ctl/IP6FCtl HTTP/1.1\r\n", 0), 0u) << received;
    EXPECT_NE(received.find("\r\nHost: [::1]:" + std::to_string(router.port()) + "\r\n"),
              std::string::npos)
        << received;
}

TEST(RequestCarrier, TheHttpLibraryUntilAProcessChoosesTheOwnClient) {
    EXPECT_EQ(ChosenRequestCarrier(), RequestCarrier::kHttpLibrary);
    SetRequestCarrier(RequestCarrier::kOwnClient);
    FakeHttpServer router;
    router.Enqueue(FakeAnswer::Http(200, "x"));
    XmlHttpRequest request;
    request.url = router.Url("/x");
    XmlHttpAnswer answer;
    EXPECT_EQ(RouterHttpSend(request, answer), XmlHttpResult::kOk);
    ASSERT_TRUE(router.WaitForRequests(1, 1000));
    EXPECT_EQ(router.Requests()[0].Header("Connection"), "close");
    SetRequestCarrier(RequestCarrier::kHttpLibrary);
}

}  // namespace
