/*
 * Reads, replaces, removes and locks files that belong to this user. Opens refuse symbolic links
 * and do not block on FIFOs. A file is used only when fstat shows a regular file owned by the
 * effective user. Replacement writes and syncs a private temporary before renaming it over the
 * target, and FileLock holds an flock until it is destroyed.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/charset.h"
#include "platform/own_files.h"

namespace platform {

namespace {

constexpr auto kLockPoll = std::chrono::milliseconds(5);

// O_NONBLOCK keeps a FIFO planted at path from holding the open forever.
int OpenOwn(const std::string& path, int flags) {
    return open(Cp932ToUtf8(path).c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
}

bool IsOwnRegularFile(int fd, off_t* size) {
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) return false;
    *size = info.st_size;
    return true;
}

bool ReadAll(int fd, size_t limit, std::string* bytes) {
    char buffer[8192];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n == 0;
        bytes->append(buffer, static_cast<size_t>(n));
        // The caller tells this stop apart from a read error by the size of bytes.
        if (bytes->size() > limit) return false;
    }
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

OwnFileRead ReadOwnFile(const std::string& path, size_t limit, std::string* bytes) {
    bytes->clear();
    int fd = OpenOwn(path, O_RDONLY);
    if (fd < 0) {
        if (errno == ENOENT) return OwnFileRead::kMissing;
        // O_NOFOLLOW makes open fail with ELOOP on a symbolic link, which is reported as kRefused.
        return errno == ELOOP ? OwnFileRead::kRefused : OwnFileRead::kFailed;
    }
    off_t size = 0;
    OwnFileRead result = OwnFileRead::kRead;
    if (!IsOwnRegularFile(fd, &size))
        result = OwnFileRead::kRefused;
    else if (static_cast<uint64_t>(size) > limit)
        result = OwnFileRead::kTooLarge;
    else if (!ReadAll(fd, limit, bytes))
        result = bytes->size() > limit ? OwnFileRead::kTooLarge : OwnFileRead::kFailed;
    close(fd);
    if (result != OwnFileRead::kRead) bytes->clear();
    return result;
}

bool ReplaceOwnFile(const std::string& path, const std::string& bytes) {
    if (path.empty()) return false;
    std::string target = Cp932ToUtf8(path);
    std::string temporary = target + ".XXXXXX";
    int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return false;
    // fsync runs before rename, so the bytes reach the disk before the name points to them.
    bool written = fchmod(fd, 0600) == 0 && WriteAll(fd, bytes) && fsync(fd) == 0;
    written = close(fd) == 0 && written;
    if (written && rename(temporary.c_str(), target.c_str()) == 0) return true;
    unlink(temporary.c_str());
    return false;
}

bool RemoveOwnFile(const std::string& path) {
    return unlink(Cp932ToUtf8(path).c_str()) == 0 || errno == ENOENT;
}

FileLock::FileLock(const std::string& path, int waitMs) {
    int fd = OpenOwn(path, O_RDWR | O_CREAT);
    off_t size = 0;
    if (fd < 0) return;
    if (!IsOwnRegularFile(fd, &size)) {
        close(fd);
        return;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    // Retries every kLockPoll until the deadline, so a waitMs of 0 tries once. Any other error
    // ends the wait without a lock.
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) ||
            std::chrono::steady_clock::now() >= deadline) {
            close(fd);
            return;
        }
        std::this_thread::sleep_for(kLockPoll);
    }
    // fd_ is set only once the lock is held, and every failure path above leaves it as it was.
    fd_ = fd;
}

FileLock::~FileLock() {
    // Closing releases the flock, while the lock file stays on disk.
    if (fd_ >= 0) close(fd_);
}

}  // namespace platform
