/*
 * Plays the devices' side of SSDP on a loopback UDP socket. A background thread counts each
 * datagram it receives, reads its ST header, and sends every answer scripted for that type to the
 * searcher's port. The port comes from the listInterfaces callback that Target hands the session,
 * so answers reach the searcher only after the session has listed interfaces. The mutex guards the
 * answer list; the counters, the port and the stop flag are atomics shared with the test thread.
 */
#include "tests/support/fake_ssdp_network.h"

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "tests/support/loopback_udp.h"
#include "upnp/igd_session.h"

namespace {

constexpr char kLoopback[] = "127.0.0.1";

// Matches only "ST: " with that exact case and one space, found after a CR LF. A request without
// it yields "", which matches only answers scripted for an empty type. When no CR LF follows the
// value, substr takes the rest of the request.
std::string SearchedType(const std::string& request) {
    size_t start = request.find("\r\nST: ");
    if (start == std::string::npos) return "";
    start += 6;
    return request.substr(start, request.find("\r\n", start) - start);
}

}  // namespace

std::string SsdpAnswer(const std::string& type, const std::string& location,
                       const std::string& uuid) {
    return "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\nST: " + type +
           "\r\nUSN: uuid:" + uuid + "::" + type +
           "\r\nEXT:\r\nSERVER: Linux UPnP/1.1\r\nLocation: " + location + "\r\n\r\n";
}

FakeSsdpNetwork::FakeSsdpNetwork() {
    EXPECT_EQ(0, platform::UdpOpen(&socket_));
    port_ = BindLoopbackUdp(socket_);
    EXPECT_NE(0, port_);
    thread_ = std::thread([this] { Serve(); });
}

FakeSsdpNetwork::~FakeSsdpNetwork() {
    stop_ = true;
    thread_.join();
    platform::UdpClose(socket_);
}

void FakeSsdpNetwork::Answer(const std::string& type, const std::string& datagram) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_.emplace_back(type, datagram);
}

SsdpTarget FakeSsdpNetwork::Target() {
    SsdpTarget target;
    target.address = kLoopback;
    target.port = port_;
    // Records the searcher's port on each call, so a searcher recreated by the session is still
    // answered at its current port.
    target.listInterfaces = [this](std::vector<std::string>* interfaces) {
        searcherPort_ = SessionSearcher().Port();
        *interfaces = {kLoopback};
        return 0;
    };
    return target;
}

// Checks every 10 ms and returns the count reached even when it is short; count 2 with ms 100
// sleeps at most ten times.
int FakeSsdpNetwork::SearchesAfterWaiting(int count, int ms) {
    for (int waited = 0; searches_ < count && waited < ms; waited += 10) {
        platform::SleepMs(10);
    }
    return searches_;
}

void FakeSsdpNetwork::Serve() {
    while (!stop_) {
        bool readable = false;
        platform::UdpWaitReadable(socket_, 20, &readable);
        if (!readable) continue;
        std::string request, sender;
        if (platform::UdpRecvFrom(socket_, 4096, &request, &sender) != 0) continue;
        ++searches_;
        AnswerSearch(SearchedType(request));
    }
}

// Holds the lock while sending, so Answer calls from the test thread never change the list during
// the loop.
void FakeSsdpNetwork::AnswerSearch(const std::string& type) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& answer : answers_) {
        if (answer.first != type) continue;
        int sent = 0;
        platform::UdpSendTo(socket_, answer.second, kLoopback, searcherPort_, &sent);
    }
}
