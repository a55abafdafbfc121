/*
 * Checks whether a peer address can be reached on a port over TCP or UDP, and tells apart failures
 * of this host from an unreachable target. ProbeTcp makes a non-blocking connect bounded by the
 * earlier of its connect and total deadlines. On success it sends a fixed request line and reads
 * and drops the reply until the peer closes or the read or total deadline passes. ProbeUdp only
 * checks that the whole datagram was handed to sendto, and reads no reply. Both close their socket
 * before returning.
 */
#include "testserver/connect_back.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

const char kProbeRequestLine[] = "GET /sluice-porttest HTTP/1.0\r\n\r\n";
const char kProbeDatagram[] = "sluice-porttest\n";

namespace {

using Clock = std::chrono::steady_clock;

// Errors that say this host could not make the probe, not that the target
// could not be reached.
bool LocalFailure(int error) {
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM ||
           error == EADDRNOTAVAIL || error == EAGAIN;
}

int MsLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // An expired deadline gives 0 rather than a negative count, so poll returns at once instead of
    // waiting forever.
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits for events on fd until deadline; true when they came.
bool WaitUntil(int fd, short events, Clock::time_point deadline) {
    while (true) {
        pollfd entry{fd, events, 0};
        int n = poll(&entry, 1, MsLeft(deadline));
        if (n > 0) return true;
        // After EINTR the loop polls again with the time that is left. A timeout or any other
        // error ends the wait with false.
        if (n == 0 || errno != EINTR) return false;
    }
}

ProbeResult Connect(int fd, const PeerAddress& address, int port, Clock::time_point deadline) {
    sockaddr_storage target;
    socklen_t length = address.ToSockaddr(port, &target);
    // A non-blocking connect can still finish at once.
    if (connect(fd, reinterpret_cast<sockaddr*>(&target), length) == 0) {
        return ProbeResult::kReached;
    }
    if (errno != EINPROGRESS) {
        return LocalFailure(errno) ? ProbeResult::kLocalFailure : ProbeResult::kNotReached;
    }
    // Writability only says the connect has finished; SO_ERROR says whether it succeeded.
    if (!WaitUntil(fd, POLLOUT, deadline)) return ProbeResult::kNotReached;
    int error = 0;
    socklen_t size = sizeof error;
    bool made = getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
    return made ? ProbeResult::kReached : ProbeResult::kNotReached;
}

// Reads and drops the reply until the peer closes or the deadline.
void DrainReply(int fd, Clock::time_point deadline) {
    char buffer[1024];
    while (WaitUntil(fd, POLLIN, deadline)) {
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        // EINTR and EAGAIN keep the loop going. The loop also ends when WaitUntil times out.
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return;
    }
}

}  // namespace

ProbeResult ProbeTcp(const PeerAddress& address, int port, const ProbeLimits& limits) {
    Clock::time_point start = Clock::now();
    Clock::time_point end = start + std::chrono::milliseconds(limits.totalMs);
    Clock::time_point connectBy = start + std::chrono::milliseconds(limits.connectMs);
    int family = address.IsV4() ? AF_INET : AF_INET6;
    int fd = socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return ProbeResult::kLocalFailure;
    // For example, with connectMs 3000 and totalMs 2000 the connect may wait only 2000 ms.
    ProbeResult result = Connect(fd, address, port, connectBy < end ? connectBy : end);
    if (result == ProbeResult::kReached) {
        // The send result is not checked, so once connected the probe reports kReached whatever
        // happens next.
        send(fd, kProbeRequestLine, sizeof kProbeRequestLine - 1, MSG_NOSIGNAL);
        // The read time counts from the end of the connect but never goes past the total deadline.
        Clock::time_point readBy = Clock::now() + std::chrono::milliseconds(limits.readMs);
        DrainReply(fd, readBy < end ? readBy : end);
    }
    close(fd);
    return result;
}

ProbeResult ProbeUdp(const PeerAddress& address, int port) {
    int fd = socket(address.IsV4() ? AF_INET : AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return ProbeResult::kLocalFailure;
    sockaddr_storage target;
    socklen_t length = address.ToSockaddr(port, &target);
    ssize_t sent = sendto(fd, kProbeDatagram, sizeof kProbeDatagram - 1, MSG_NOSIGNAL,
                          reinterpret_cast<sockaddr*>(&target), length);
    // errno is saved before close, which could overwrite it.
    int error = errno;
    close(fd);
    // A datagram only partly sent counts as not reached unless the error is a local one.
    if (sent == static_cast<ssize_t>(sizeof kProbeDatagram - 1)) return ProbeResult::kReached;
    return LocalFailure(error) ? ProbeResult::kLocalFailure : ProbeResult::kNotReached;
}
