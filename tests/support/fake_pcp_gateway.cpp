/*
 * Runs a scripted PCP/NAT-PMP gateway on a loopback UDP socket, served by a thread that the
 * constructor starts. The thread polls, reads each datagram and sends back whatever Answer builds
 * from the request and the current script. The mutex guards the script, the request log and the
 * mapping table, which tests read and change from their own thread while Serve runs. stopping_ is
 * set by the destructor before it joins, and the sockets are closed only after the join. Two extra
 * sockets let an answer arrive first from another port or, for IPv4, only from 127.0.0.2.
 */
#include "tests/support/fake_pcp_gateway.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "portmap/gateway_mapping.h"

namespace {

// Bounds each wait in Serve, so stopping_ is rechecked about every 20 ms and the destructor's join
// is not held up longer than that plus one answer.
constexpr int kPollMs = 20;
const unsigned char kExternal[] = {203, 0, 113, 5};

// The address is zeroed and so carries port 0, which lets the system pick a free port; getsockname
// reads the chosen port back. port may be null, as for the stranger socket, whose port nobody
// needs.
int LoopbackSocket(bool ipv6, int* port) {
    int s = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (ipv6) {
        auto* address = reinterpret_cast<sockaddr_in6*>(&storage);
        address->sin6_family = AF_INET6;
        address->sin6_addr = in6addr_loopback;
        length = sizeof *address;
    } else {
        auto* address = reinterpret_cast<sockaddr_in*>(&storage);
        address->sin_family = AF_INET;
        address->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof *address;
    }
    bind(s, reinterpret_cast<sockaddr*>(&storage), length);
    getsockname(s, reinterpret_cast<sockaddr*>(&storage), &length);
    if (port) {
        *port = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port
                           : reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
    }
    return s;
}

// A socket at 127.0.0.2:port, for answers from an address the client did
// not ask; -1 when the port is taken there.
int ElsewhereSocket(int port) {
    // Uses the gateway's own port at another loopback address, so the answer differs from a normal
    // one only in its source address. On failure the socket is closed and -1 is returned, which
    // CanAnswerFromElsewhere reports.
    int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 1);
    if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return s;
    if (s >= 0) close(s);
    return -1;
}

// Writes big-endian (network order): 0x1F90 becomes the bytes 0x1F, 0x90. Put32 writes the high
// half first.
void Put16(std::string* out, int value) {
    out->push_back(static_cast<char>((value >> 8) & 0xFF));
    out->push_back(static_cast<char>(value & 0xFF));
}

void Put32(std::string* out, uint32_t value) {
    Put16(out, static_cast<int>(value >> 16));
    Put16(out, static_cast<int>(value & 0xFFFF));
}

// Each byte is cast to unsigned char before shifting, so bytes of 0x80 and above do not
// sign-extend. The bytes 0x1F, 0x90 read back as 8080. Callers must check the length first; Answer
// does so before reading any field.
int Get16(const std::string& packet, size_t at) {
    return static_cast<unsigned char>(packet[at]) << 8 | static_cast<unsigned char>(packet[at + 1]);
}

uint32_t Get32(const std::string& packet, size_t at) {
    return static_cast<uint32_t>(Get16(packet, at)) << 16 |
           static_cast<uint32_t>(Get16(packet, at + 2));
}

}  // namespace

// port_ is declared before socket_, so it is already initialized when LoopbackSocket writes it.
// ElsewhereSocket needs that port, and the thread starts last, so Serve sees every socket set.
FakePcpGateway::FakePcpGateway(bool ipv6)
    : ipv6_(ipv6), socket_(LoopbackSocket(ipv6, &port_)), stranger_(LoopbackSocket(ipv6, nullptr)) {
    if (!ipv6) elsewhere_ = ElsewhereSocket(port_);
    thread_ = std::thread([this] { Serve(); });
}

// The join must come before the closes; otherwise Serve could poll or send on a descriptor that is
// already closed.
FakePcpGateway::~FakePcpGateway() {
    stopping_ = true;
    thread_.join();
    close(socket_);
    close(stranger_);
    if (elsewhere_ >= 0) close(elsewhere_);
}

void FakePcpGateway::SetScript(const PcpGatewayScript& script) {
    std::lock_guard<std::mutex> lock(mutex_);
    script_ = script;
}

// Clears only the mappings; the request log and the script, including its epoch, stay as they are.
void FakePcpGateway::ForgetMappings() {
    std::lock_guard<std::mutex> lock(mutex_);
    mappings_.clear();
}

// Both getters return copies taken under the lock, so callers never read the containers while
// Serve changes them.
std::vector<std::string> FakePcpGateway::Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::map<std::string, int> FakePcpGateway::Mappings() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return mappings_;
}

void FakePcpGateway::Serve() {
    while (!stopping_) {
        pollfd fd{socket_, POLLIN, 0};
        // A timeout or a poll error just loops back to check stopping_.
        if (poll(&fd, 1, kPollMs) <= 0) continue;
        char buffer[2048];
        sockaddr_storage client{};
        socklen_t clientLength = sizeof client;
        ssize_t n = recvfrom(socket_, buffer, sizeof buffer, 0,
                             reinterpret_cast<sockaddr*>(&client), &clientLength);
        if (n < 0) continue;
        // Answer takes the lock itself; the two routing flags are then read under a second lock.
        std::string answer = Answer(std::string(buffer, n));
        bool strangerFirst;
        bool fromElsewhere;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            strangerFirst = script_.strangerFirst;
            fromElsewhere = script_.fromElsewhere;
        }
        const sockaddr* to = reinterpret_cast<const sockaddr*>(&client);
        if (answer.empty()) continue;
        // With strangerFirst the client gets an identical copy from a different port before the
        // real answer.
        if (strangerFirst) sendto(stranger_, answer.data(), answer.size(), 0, to, clientLength);
        sendto(fromElsewhere ? elsewhere_ : socket_, answer.data(), answer.size(), 0, to,
               clientLength);
    }
}

// Called with the request; "" keeps silent.
std::string FakePcpGateway::Answer(const std::string& request) {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(request);
    const PcpGatewayScript& s = script_;
    if (s.silent || request.size() < 2) return std::string();
    std::string out;
    int opcode = static_cast<unsigned char>(request[1]);
    if (request[0] != 0 && !s.speaksPcp) {
        out.push_back(0);
        out.push_back(static_cast<char>(0x80 | opcode));
        Put16(&out, 1);
        Put32(&out, s.epoch);
        return out;
    }
    bool pcp = request[0] == 2;
    if (pcp && request.size() != 60) return std::string();
    if (!pcp && opcode == 0) {
        out = std::string{0, static_cast<char>(0x80)};
        Put16(&out, s.result);
        Put32(&out, s.epoch);
        out.append(reinterpret_cast<const char*>(kExternal), 4);
        return out;
    }
    if (!pcp && request.size() != 12) return std::string();
    // Protocol 6 in a PCP request, or opcode 2 in NAT-PMP, means TCP and gives 'T'; everything
    // else gives 'U'.
    char letter = pcp ? (request[36] == 6 ? 'T' : 'U') : (opcode == 2 ? 'T' : 'U');
    int internal = pcp ? Get16(request, 40) : Get16(request, 4);
    int suggested = pcp ? Get16(request, 42) : Get16(request, 6);
    uint32_t lifetime = Get32(request, pcp ? 4 : 8);
    std::string key = letter + std::to_string(internal);
    // Example: a TCP request with internal port 8000, suggested port 9000, portOffset 5 and a
    // nonzero lifetime stores "T8000" -> 9005. Lifetime 0 deletes the key and answers with port 0.
    // A nonzero result leaves the table unchanged.
    int external = lifetime == 0 ? 0 : suggested + s.portOffset;
    if (s.result == 0 && lifetime == 0) mappings_.erase(key);
    if (s.result == 0 && lifetime != 0) mappings_[key] = external;
    // The NAT-PMP mapping answer is 16 bytes, and the requested lifetime is echoed back.
    if (!pcp) {
        out = std::string{0, static_cast<char>(0x80 | opcode)};
        Put16(&out, s.result);
        Put32(&out, s.epoch);
        Put16(&out, internal);
        Put16(&out, external);
        Put32(&out, lifetime);
        return out;
    }
    // The PCP answer uses version 2, opcode 0x81, and a 24-byte header: the four bytes written
    // here, then lifetime, epoch and 12 reserved bytes. It is followed by the 36-byte MAP body, 60
    // bytes in all.
    out = std::string{2, static_cast<char>(0x81), 0, static_cast<char>(s.result)};
    Put32(&out, lifetime);
    Put32(&out, s.epoch);
    out.append(12, '\0');
    out.append(request, 24, 18);  // nonce, protocol, reserved, internal port
    Put16(&out, external);
    if (ipv6_) {
        out.append(request, 8, 16);  // the client's own address
        return out;
    }
    // For IPv4 the external address goes in IPv4-mapped form: ten zero bytes, two 0xFF bytes, then
    // the four address bytes.
    out.append(10, '\0');
    out.append(2, '\xFF');
    out.append(reinterpret_cast<const char*>(kExternal), 4);
    return out;
}

// Both members are built before this body runs, so their ports are known when the program's
// PCP/NAT-PMP lookup is aimed at them.
FakePcpGateways::FakePcpGateways() {
    pcp::SetGatewayForTests("127.0.0.1", ipv4.port(), "::1", ipv6.port());
}
