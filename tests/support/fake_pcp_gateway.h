// A scripted PCP/NAT-PMP gateway on the loopback interface for tests. It
// records every request, keeps the mappings it granted (by protocol letter
// and internal port, "T8000") and answers as its script says. By default it
// speaks NAT-PMP only and answers PCP with NAT-PMP's "unsupported version".
// The IPv6 form listens on ::1 and grants a PCP mapping at the client's own
// address, as a router's IPv6 firewall does.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct PcpGatewayScript {
    bool speaksPcp = false;
    bool silent = false;
    int result = 0;      // the result code of every answer
    int portOffset = 0;  // granted external port = suggested + offset
    uint32_t epoch = 1000;
    bool strangerFirst = false;  // the same answer first from another port
    bool fromElsewhere = false;  // IPv4: the answer only from 127.0.0.2, at the gateway's port
};

class FakePcpGateway {
  public:
    explicit FakePcpGateway(bool ipv6 = false);
    ~FakePcpGateway();
    FakePcpGateway(const FakePcpGateway&) = delete;
    FakePcpGateway& operator=(const FakePcpGateway&) = delete;

    int port() const { return port_; }
    // Whether it can answer fromElsewhere (127.0.0.2 at its port was free).
    bool CanAnswerFromElsewhere() const { return elsewhere_ >= 0; }
    void SetScript(const PcpGatewayScript& script);
    // A restart: every mapping is gone (the script's epoch tells the client).
    void ForgetMappings();
    std::vector<std::string> Requests() const;
    // Granted mappings: "T8000" -> external port.
    std::map<std::string, int> Mappings() const;

  private:
    void Serve();
    std::string Answer(const std::string& request);

    bool ipv6_ = false;
    int port_ = 0;
    int socket_ = -1;
    int stranger_ = -1;
    int elsewhere_ = -1;
    mutable std::mutex mutex_;
    PcpGatewayScript script_;
    std::vector<std::string> requests_;
    std::map<std::string, int> mappings_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// An IPv4 and an IPv6 gateway on loopback, both speaking NAT-PMP only until
// scripted otherwise; the program's PCP/NAT-PMP requests of either family go
// to them.
struct FakePcpGateways {
    FakePcpGateways();
    FakePcpGateway ipv4;
    FakePcpGateway ipv6{true};
};
