// main() of every lab test program: the lab comes up once for the program,
// and a lab that cannot come up fails the program before any test runs. The
// lab's namespaces have fixed names, so lab programs of every build folder on
// this machine take turns through one lock file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>

#include "tests/support/lab_router.h"

namespace {

constexpr char kLockPath[] = "/tmp/sluice-lab.lock";
constexpr int kLockWaitSeconds = 500;

// Waits up to kLockWaitSeconds for the lab; the lock is held until exit.
bool TakeLabLock(std::string* error) {
    int fd = open(kLockPath, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = std::string("cannot open ") + kLockPath;
        return false;
    }
    for (int waited = 0; waited < kLockWaitSeconds * 10; ++waited) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        usleep(100 * 1000);
    }
    *error = std::string("another lab test program held ") + kLockPath + " for " +
             std::to_string(kLockWaitSeconds) + " s";
    close(fd);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    std::string error;
    if (!TakeLabLock(&error)) {
        std::fprintf(stderr, "FAILED: no lab test ran: %s\n", error.c_str());
        return 1;
    }
    if (!lab::StartLab(&error)) {
        std::fprintf(stderr, "FAILED: no lab test ran, the lab router is not available: %s\n",
                     error.c_str());
        lab::StopLab(&error);
        return 1;
    }
    int result = RUN_ALL_TESTS();
    if (!lab::StopLab(&error)) {
        std::fprintf(stderr, "FAILED: cannot remove the lab: %s\n", error.c_str());
        result = 1;
    }
    return result;
}
