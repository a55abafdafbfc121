// Files that hold what this user's runs did, in a folder other users may be
// able to write to: a symbolic link is never followed, a file another user
// owns or that is no regular file is refused, and what is written is
// private (mode 0600) and replaces the old file whole.
#pragma once

#include <string>

namespace platform {

enum class OwnFileRead {
    kRead,
    kMissing,   // no file at path
    kRefused,   // a link, another user's file, or no regular file
    kTooLarge,  // more than the limit
    kFailed,    // it could not be read
};

// Reads the file at path whole into bytes.
OwnFileRead ReadOwnFile(const std::string& path, size_t limit, std::string* bytes);

// Replaces the file at path with bytes: they go to a new private file in the
// same folder, which is flushed and then renamed over path, so a reader sees
// the old file or the new one, never a part. False on failure (path is then
// as it was).
bool ReplaceOwnFile(const std::string& path, const std::string& bytes);

// Removes the file at path; true also when there was none.
bool RemoveOwnFile(const std::string& path);

// An exclusive lock on the file at path (created private when missing) for
// as long as the object lives. Processes and threads that lock the same path
// take turns. The wait is bounded: held() is false when the lock was not
// had within waitMs milliseconds or the file was refused.
class FileLock {
  public:
    FileLock(const std::string& path, int waitMs);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

}  // namespace platform
