// The store of openings as runs share it: private files replaced whole,
// links and other users' files refused, no record lost when runs change it
// at once, and the files earlier versions kept read in once.
#include "portmap/opening_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "pcp/kept_mappings.h"
#include "tests/foundation/scratch_folder.h"
#include "tests/support/poll_until.h"
#include "upnp/kept_pinholes.h"

namespace portmap {
namespace {

const std::string kFirst = "Sluice openings 1\n";

KeptOpening Mapping(int port) {
    KeptOpening mapping;
    mapping.way = OpeningWay::kPcp;
    mapping.externalPort = port;
    mapping.lanAddress = "192.168.1.10";
    mapping.lanPort = port;
    mapping.nonce[0] = static_cast<uint8_t>(port);
    mapping.lease = 7200;
    mapping.made = 1765600000;
    mapping.gateway = "192.168.1.1";
    return mapping;
}

// Adds the mapping of port; false when the store refused.
bool Add(const std::string& path, int port) {
    std::string error;
    return UpdateKeptOpenings(
        path, [port](KeptOpenings& kept) { kept.records.push_back(Mapping(port)); }, &error);
}

class OpeningStoreTest : public ::testing::Test {
  protected:
    ScratchFolder folder_;
    std::string path_ = folder_.PathOf(kKeptOpeningsFile);

    KeptOpenings Load() {
        KeptOpenings kept;
        std::string error;
        EXPECT_TRUE(LoadKeptOpenings(path_, &kept, &error)) << error;
        return kept;
    }
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_.Path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(OpeningStoreTest, ChangesAreWrittenPrivateAndWholeAndAnEmptyStoreGoes) {
    EXPECT_TRUE(Load().records.empty()) << "no file holds nothing";
    ASSERT_TRUE(Add(path_, 8000));
    struct stat status {};
    ASSERT_EQ(stat(path_.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(Files(), (std::vector<std::string>{kKeptOpeningsFile,
                                                 std::string(kKeptOpeningsFile) + ".lock"}))
        << "no temporary file left behind";
    EXPECT_EQ(folder_.Read(kKeptOpeningsFile), kFirst + FormatKeptOpening(Mapping(8000)) + "\n");

    std::string error;
    ASSERT_TRUE(UpdateKeptOpenings(
        path_, [](KeptOpenings& kept) { kept.records.clear(); }, &error))
        << error;
    EXPECT_FALSE(folder_.Exists(kKeptOpeningsFile));
}

// A store that cannot be read is neither changed nor replaced, and says why.
TEST_F(OpeningStoreTest, AStoreThatCannotBeReadIsLeftAsItIs) {
    folder_.Write("elsewhere.txt", kFirst);
    const std::string oversized = kFirst + std::string(kMaxKeptBytes, 'x') + "\n";
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string left;  // the store's bytes afterwards ("" for a link or folder)
    };
    const Case cases[] = {
        {"a link", [&] { symlink(folder_.PathOf("elsewhere.txt").c_str(), path_.c_str()); }, ""},
        {"a folder", [&] { mkdir(path_.c_str(), 0700); }, ""},
        {"another format", [&] { folder_.Write(kKeptOpeningsFile, "Sluice 2\n"); }, "Sluice 2\n"},
        {"too large", [&] { folder_.Write(kKeptOpeningsFile, oversized); }, oversized},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(path_);
        c.make();
        KeptOpenings kept;
        std::string error;
        EXPECT_FALSE(LoadKeptOpenings(path_, &kept, &error)) << c.what;
        EXPECT_NE(error.find(path_), std::string::npos) << error;
        EXPECT_FALSE(Add(path_, 8000)) << c.what;
        if (!c.left.empty()) {
            EXPECT_EQ(folder_.Read(kKeptOpeningsFile), c.left) << c.what;
        }
    }
    EXPECT_EQ(folder_.Read("elsewhere.txt"), kFirst) << "a link's target is never written";
}

TEST_F(OpeningStoreTest, AnotherUsersStoreIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    ASSERT_TRUE(Add(path_, 8000));
    ASSERT_EQ(chown(path_.c_str(), 65534, 65534), 0);
    KeptOpenings kept;
    std::string error;
    EXPECT_FALSE(LoadKeptOpenings(path_, &kept, &error));
    ASSERT_EQ(chown(path_.c_str(), 0, 0), 0);
    ASSERT_EQ(chown((path_ + ".lock").c_str(), 65534, 65534), 0);
    EXPECT_FALSE(Add(path_, 8001)) << "nor is another user's lock file used";
}

// A full store refuses a change rather than dropping a record.
TEST_F(OpeningStoreTest, AFullStoreRefusesTheChange) {
    std::string error;
    ASSERT_TRUE(UpdateKeptOpenings(
        path_,
        [](KeptOpenings& kept) {
            for (size_t i = 1; i < kMaxKeptLines; ++i)
                kept.records.push_back(Mapping(static_cast<int>(i)));
        },
        &error))
        << error;
    std::string before = folder_.Read(kKeptOpeningsFile);
    EXPECT_FALSE(Add(path_, 9999));
    EXPECT_EQ(folder_.Read(kKeptOpeningsFile), before);
}

// Runs that change the store at once each see the others' changes: no
// record is lost, neither between threads nor between processes.
TEST_F(OpeningStoreTest, RunsChangingItAtOnceLoseNothing) {
    constexpr int kEach = 25;
    auto addMany = [this](int first) {
        bool ok = true;
        for (int port = first; port < first + kEach; ++port) ok = Add(path_, port) && ok;
        return ok;
    };
    bool firstOk = false, secondOk = false;
    std::thread first([&] { firstOk = addMany(1000); });
    std::thread second([&] { secondOk = addMany(2000); });
    first.join();
    second.join();
    EXPECT_TRUE(firstOk && secondOk);

    std::vector<pid_t> children;
    for (int start : {3000, 4000}) {
        pid_t child = fork();
        if (child == 0) _exit(addMany(start) ? 0 : 1);
        ASSERT_GT(child, 0);
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = -1;
        PollUntil(60000, [&] { return waitpid(child, &status, WNOHANG) != 0; });
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child " << child;
    }
    EXPECT_EQ(Load().records.size(), 4u * kEach);
}

// The two files earlier versions kept are read in with their own formats,
// once: their bad lines become the store's unreadable lines, and they go
// only when the store holding all of it is written.
TEST_F(OpeningStoreTest, OldFilesAreReadInOnceAndRemoved) {
    ASSERT_TRUE(Add(path_, 7000));
    const std::string pinhole = "12\t8000\tTCP\t2001:db8::2\t86400\t1800000000\n";
    const std::string mappings =
        "Sluice PCP/NAT-PMP mappings 1\n"
        "NAT-PMP\tUDP\t27015\t192.168.1.10\t27016\tab02030405060708090a0bff\t7200\t"
        "1765600000\t192.168.1.1\n"
        "PCP\tTCP\t0\tbroken\n";
    folder_.Write(kKeptPinholesFile, "12\t8000\tTCP\tnot-an-address\t60\t0\n" + pinhole);
    folder_.Write(pcp::kKeptMappingsFile, mappings);

    KeptOpenings kept = Load();
    EXPECT_FALSE(folder_.Exists(kKeptPinholesFile));
    EXPECT_FALSE(folder_.Exists(pcp::kKeptMappingsFile));
    ASSERT_EQ(kept.records.size(), 3u);
    EXPECT_EQ(kept.records[0].externalPort, 7000);
    EXPECT_EQ(kept.records[1].way, OpeningWay::kPinhole);
    EXPECT_EQ(kept.records[1].uniqueId, "12");
    EXPECT_EQ(kept.records[1].lanAddress, "2001:db8::2");
    EXPECT_EQ(kept.records[2].way, OpeningWay::kNatPmp);
    EXPECT_EQ(kept.records[2].lanPort, 27016);
    EXPECT_EQ(kept.records[2].gateway, "192.168.1.1");
    ASSERT_EQ(kept.unreadable.size(), 2u);
    EXPECT_EQ(kept.unreadable[0].text, "12\t8000\tTCP\tnot-an-address\t60\t0");
    EXPECT_EQ(kept.unreadable[1].text, "PCP\tTCP\t0\tbroken");
    EXPECT_EQ(UnreadableLinesText(path_, kept),
              "開放の記録ファイルの読めない行はそのまま残しています（5, 6行目）: " + path_);
    std::string written = folder_.Read(kKeptOpeningsFile);

    // An old file left behind (a run ended between the two steps) adds nothing twice.
    folder_.Write(kKeptPinholesFile, pinhole);
    folder_.Write(pcp::kKeptMappingsFile, mappings);
    Load();
    EXPECT_EQ(folder_.Read(kKeptOpeningsFile), written);
    EXPECT_FALSE(folder_.Exists(kKeptPinholesFile));
}

TEST_F(OpeningStoreTest, AnOldFileOfAnotherFormatIsKeptLineByLine) {
    folder_.Write(pcp::kKeptMappingsFile, "something else\nsecond\n");
    KeptOpenings kept = Load();
    EXPECT_TRUE(kept.records.empty());
    ASSERT_EQ(kept.unreadable.size(), 2u);
    EXPECT_EQ(folder_.Read(kKeptOpeningsFile), kFirst + "something else\nsecond\n");
}

// An old file that cannot be read stops every change: it stays, and so
// does the store, until it is put right.
TEST_F(OpeningStoreTest, AnOldFileThatCannotBeReadStaysAndIsNamed) {
    ASSERT_TRUE(Add(path_, 7000));
    std::string before = folder_.Read(kKeptOpeningsFile);
    folder_.Write("elsewhere.txt", "12\t8000\tTCP\t2001:db8::2\t86400\t1800000000\n");
    std::string old = folder_.PathOf(kKeptPinholesFile);
    ASSERT_EQ(symlink(folder_.PathOf("elsewhere.txt").c_str(), old.c_str()), 0);
    KeptOpenings kept;
    std::string error;
    EXPECT_FALSE(LoadKeptOpenings(path_, &kept, &error));
    EXPECT_NE(error.find(old), std::string::npos) << error;
    EXPECT_FALSE(Add(path_, 8000));
    EXPECT_EQ(folder_.Read(kKeptOpeningsFile), before);
    EXPECT_TRUE(std::filesystem::is_symlink(old));
}

}  // namespace
}  // namespace portmap
