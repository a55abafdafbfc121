/*
 * Asks one IPv6 multicast question and gathers the replies. Udp6Ask opens a socket, and Prepare
 * binds it to the question's source, sets the outgoing interface with a hop limit of 1, and sends
 * the request to the group. Collect then takes replies until maxAnswers is reached, the time limit
 * passes, or the enough test accepts the newest reply. The socket is closed on every path.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/udp6.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

int Prepare(int fd, const Udp6Question& question) {
    sockaddr_in6 local{};
    local.sin6_family = AF_INET6;
    if (inet_pton(AF_INET6, question.source.c_str(), &local.sin6_addr) != 1) return EINVAL;
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return errno;
    unsigned index = question.interfaceIndex;
    if (setsockopt(fd, IPPROTO_IPV6, IPV6_MULTICAST_IF, &index, sizeof index) != 0) return errno;
    int hops = 1;
    setsockopt(fd, IPPROTO_IPV6, IPV6_MULTICAST_HOPS, &hops, sizeof hops);
    sockaddr_in6 group{};
    group.sin6_family = AF_INET6;
    group.sin6_port = htons(static_cast<uint16_t>(question.port));
    group.sin6_scope_id = question.interfaceIndex;
    if (inet_pton(AF_INET6, question.group.c_str(), &group.sin6_addr) != 1) return EINVAL;
    ssize_t sent = sendto(fd, question.request.data(), question.request.size(), 0,
                          reinterpret_cast<sockaddr*>(&group), sizeof group);
    return sent < 0 ? errno : 0;
}

// Takes one datagram; a longer one than maxBytes is dropped.
int TakeAnswer(int fd, const Udp6Question& question, std::vector<std::string>* answers) {
    // One byte more than maxBytes, together with MSG_TRUNC, shows the full length: with maxBytes
    // 1100, a 1200-byte reply gives length 1200 and is dropped.
    std::string data(static_cast<size_t>(question.maxBytes) + 1, '\0');
    ssize_t length = recv(fd, &data[0], data.size(), MSG_TRUNC);
    if (length < 0) return errno == EINTR ? 0 : errno;
    if (length <= question.maxBytes)
        answers->push_back(data.substr(0, static_cast<size_t>(length)));
    return 0;
}

bool Enough(const Udp6Question& question, const std::vector<std::string>& answers) {
    return question.enough && !answers.empty() && question.enough(answers.back());
}

int Collect(int fd, const Udp6Question& question, std::vector<std::string>* answers) {
    // The deadline is fixed once, so interrupted polls and dropped replies do not stretch the
    // wait; less than 1 ms left truncates to 0 and ends it.
    Clock::time_point end = Clock::now() + std::chrono::milliseconds(question.limitMs);
    while (static_cast<int>(answers->size()) < question.maxAnswers) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0) return 0;
        pollfd waiting{fd, POLLIN, 0};
        int ready = poll(&waiting, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR) return errno;
        if (ready <= 0) continue;
        size_t before = answers->size();
        int error = TakeAnswer(fd, question, answers);
        if (error != 0) return error;
        // enough is asked only after a reply was kept, and only about that reply.
        if (answers->size() > before && Enough(question, *answers)) return 0;
    }
    return 0;
}

}  // namespace

int Udp6Ask(const Udp6Question& question, std::vector<std::string>* answers) {
    answers->clear();
    int fd = socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return errno;
    int error = Prepare(fd, question);
    // Collect runs only after a successful send; on a later error, answers keep what was already
    // gathered.
    if (error == 0) error = Collect(fd, question, answers);
    close(fd);
    return error;
}

}  // namespace platform
