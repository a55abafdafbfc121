#include <fcntl.h>
#include <unistd.h>

#include "platform/processes.h"

namespace platform {

namespace {

// A stat line is a few hundred bytes; the name in it at most 64.
constexpr size_t kMaxStatBytes = 4096;
// Fields after the name's closing parenthesis up to the start time: state is
// the 3rd field of the line, start time the 22nd.
constexpr int kFieldsToStart = 19;

std::string ReadStat(int pid) {
    std::string path = "/proc/" + std::to_string(pid) + "/stat";
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::string();
    std::string text(kMaxStatBytes, '\0');
    size_t used = 0;
    ssize_t got;
    while (used < text.size() && (got = read(fd, &text[used], text.size() - used)) > 0)
        used += static_cast<size_t>(got);
    close(fd);
    text.resize(used);
    return text;
}

}  // namespace

int CurrentProcessId() {
    return static_cast<int>(getpid());
}

bool ParseProcessStartTime(const std::string& statText, uint64_t* started) {
    size_t at = statText.rfind(')');
    if (at == std::string::npos) return false;
    ++at;
    for (int field = 0; field < kFieldsToStart; ++field) {
        if (at >= statText.size() || statText[at] != ' ') return false;
        at = statText.find(' ', at + 1);
        if (at == std::string::npos) return false;
    }
    size_t end = statText.find_first_not_of("0123456789", ++at);
    if (end == std::string::npos) end = statText.size();
    if (end == at || end - at > 19) return false;
    *started = std::stoull(statText.substr(at, end - at));
    return true;
}

uint64_t ProcessStartTime(int pid) {
    uint64_t started = 0;
    if (pid <= 0 || !ParseProcessStartTime(ReadStat(pid), &started)) return 0;
    return started;
}

}  // namespace platform
