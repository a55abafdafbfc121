/*
 * Tests the system helpers: splitting paths, resolving numbered special places from HOME, XDG,
 * TMPDIR and TEMP_QUICK, naming the OS, finding processes by their command line, tracking program
 * groups, testing file existence with wildcards, reading file times, and finding files
 * recursively. Fixtures build their files in a ScratchFolder and set variables through ScopedEnv,
 * so each test sees only its own environment. Temporary file names depend on a tick source that
 * the tests replace and then restore with nullptr. Tests that start programs reap them and reset
 * the program table before they end.
 */
#include "foundation/sysinfo.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/charset.h"
#include "platform/clock.h"
#include "platform/programs.h"
#include "scratch_folder.h"
#include "tests/support/poll_until.h"

namespace {

// A fixed tick for predictable temporary names: the expected name t2345678.txt carries the last
// seven digits of 312345678.
uint32_t TestTick() {
    return 312345678u;
}

// The buffer is filled with 'x' first, so any byte the call fails to write, or a missing
// terminator, shows up in the result. Its size of 1024 is what the long-path test relies on.
std::string Place(int place) {
    char buffer[1024];
    std::fill(buffer, buffer + sizeof buffer, 'x');
    EXPECT_EQ(1, m_GetSpecialFolderLocation(buffer, place));
    return buffer;
}

// Gives an empty string if the file cannot be read.
std::string FirstLine(const char* path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// Copies a StrList into a vector so whole lists can be compared with EXPECT_EQ.
std::vector<std::string> Items(const StrList& list) {
    std::vector<std::string> items;
    for (int i = 0; i < list.Count(); ++i) items.push_back(list.GetAt(i));
    return items;
}

// The drive keeps its separator, and a bare "C" or "C:" reads as drive "C:\\". A leading dot
// starts the extension, so ".bashrc" has an empty name, while a dot in a directory ("dir.d") is no
// extension. Throughout, folder is drive plus directory, withoutExt is folder plus name, and
// nameExt is name plus extension.
TEST(SplitPath, Parts) {
    struct Case {
        const char* path;
        const char* drive;
        const char* directory;
        const char* name;
        const char* extension;
        const char* folder;
        const char* withoutExt;
        const char* nameExt;
    } cases[] = {
        {"/usr/local/bin/sluice", "/", "usr/local/bin/", "sluice", "", "/usr/local/bin/",
         "/usr/local/bin/sluice", "sluice"},
        {"C:\\dir\\sub\\file.tar.gz", "C:\\", "dir\\sub\\", "file.tar", ".gz", "C:\\dir\\sub\\",
         "C:\\dir\\sub\\file.tar", "file.tar.gz"},
        {"C", "C:\\", "", "", "", "C:\\", "C:\\", ""},
        {"C:", "C:\\", "", "", "", "C:\\", "C:\\", ""},
        {"a.b.exe", "", "", "a.b", ".exe", "", "a.b", "a.b.exe"},
        {"/opt/a.b.exe", "/", "opt/", "a.b", ".exe", "/opt/", "/opt/a.b", "a.b.exe"},
        {"", "", "", "", "", "", "", ""},
        {"/", "/", "", "", "", "/", "/", ""},
        {"\\\\server\\share\\x.txt", "\\\\", "server\\share\\", "x", ".txt", "\\\\server\\share\\",
         "\\\\server\\share\\x", "x.txt"},
        {"//host/dir/x", "//", "host/dir/", "x", "", "//host/dir/", "//host/dir/x", "x"},
        {"C:/mixed\\seps/f.ini", "C:/", "mixed\\seps/", "f", ".ini", "C:/mixed\\seps/",
         "C:/mixed\\seps/f", "f.ini"},
        {"/home/表示/表.txt", "/", "home/表示/", "表", ".txt", "/home/表示/", "/home/表示/表",
         "表.txt"},
        {"/etc/.bashrc", "/", "etc/", "", ".bashrc", "/etc/", "/etc/", ".bashrc"},
        {"/dir.d/file", "/", "dir.d/", "file", "", "/dir.d/", "/dir.d/file", "file"},
    };
    for (const Case& c : cases) {
        PathParts parts = SplitPath(c.path);
        EXPECT_EQ(c.drive, parts.drive) << c.path;
        EXPECT_EQ(c.directory, parts.directory) << c.path;
        EXPECT_EQ(c.name, parts.name) << c.path;
        EXPECT_EQ(c.extension, parts.extension) << c.path;
        EXPECT_EQ(c.folder, parts.folder) << c.path;
        EXPECT_EQ(c.withoutExt, parts.withoutExt) << c.path;
        EXPECT_EQ(c.nameExt, parts.nameExt) << c.path;
    }
}

// folder_ is declared before the ScopedEnv members, so it is built first and PathOf can be used in
// the initializer list. The nullptr values leave the XDG and TEMP_QUICK places to their defaults
// under HOME.
class SpecialPlaceTest : public ::testing::Test {
  protected:
    SpecialPlaceTest()
        : home_("HOME", folder_.PathOf("home")),
          config_("XDG_CONFIG_HOME", nullptr),
          data_("XDG_DATA_HOME", nullptr),
          tmp_("TMPDIR", folder_.PathOf("tmp")),
          quick_("TEMP_QUICK", nullptr) {}

    ScratchFolder folder_;
    ScopedEnv home_, config_, data_, tmp_, quick_;
};

TEST_F(SpecialPlaceTest, FoldersNamesAndUnknownPlaces) {
    const std::string hostname = FirstLine("/proc/sys/kernel/hostname");
    const std::string home = folder_.PathOf("home");
    struct Case {
        int place;
        std::string expected;
    } cases[] = {
        {0, home + "/Desktop"},
        {16, home + "/Desktop"},
        {5, home + "/Documents"},
        {2, home + "/.local/share/applications"},
        {11, home + "/.local/share/applications"},
        {7, home + "/.config/autostart"},
        {6, ""},
        {8, ""},
        {4096, ""},
        {4097, folder_.PathOf("tmp/")},
        {4099, ""},
        {4100, ""},
        {4101, platform::Utf8ToCp932(hostname)},
        {4103, folder_.PathOf("tmp/")},
        {4105, ""},
        {-1, ""},
        {0x7FFFFFFF, ""},
    };
    // The buffer form and SpecialPlace must agree on every number.
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, Place(c.place)) << c.place;
        EXPECT_EQ(c.expected, SpecialPlace(c.place)) << c.place;
    }
    EXPECT_FALSE(hostname.empty());
    // 4102 is checked only for being non-empty.
    EXPECT_NE("", Place(4102));
    // Even with a null buffer the call returns 1.
    EXPECT_EQ(1, m_GetSpecialFolderLocation(nullptr, 0));
}

TEST_F(SpecialPlaceTest, UserDirsFileNamesTheDesktopAndDocuments) {
    // The file is written in UTF-8. $HOME is expanded, lines starting with "#" are skipped, and
    // the trailing slash of the documents folder is dropped.
    folder_.Write("home/.config/user-dirs.dirs",
                  platform::Cp932ToUtf8("# written by xdg-user-dirs-update\n"
                                        "XDG_DESKTOP_DIR=\"$HOME/デスクトップ\"\n"
                                        "#XDG_DOCUMENTS_DIR=\"/commented/out\"\n"
                                        "XDG_DOCUMENTS_DIR=\"/srv/文書/\"\n"
                                        "XDG_MUSIC_DIR=\"$HOME/Music\"\n"));
    EXPECT_EQ(folder_.PathOf("home/デスクトップ"), SpecialPlace(kPlaceDesktop));
    EXPECT_EQ(folder_.PathOf("home/デスクトップ"), SpecialPlace(kPlaceDesktopFolder));
    EXPECT_EQ("/srv/文書", SpecialPlace(kPlaceDocuments));

    // With XDG_CONFIG_HOME moved, user-dirs.dirs is read from there. Its relative desktop value is
    // refused, so the default under HOME applies, and the startup place follows XDG_CONFIG_HOME.
    ScopedEnv config("XDG_CONFIG_HOME", folder_.PathOf("elsewhere"));
    folder_.Write("elsewhere/user-dirs.dirs", "XDG_DESKTOP_DIR=\"relative/not/allowed\"\n");
    EXPECT_EQ(folder_.PathOf("home/Desktop"), SpecialPlace(kPlaceDesktop));
    EXPECT_EQ(folder_.PathOf("elsewhere/autostart"), SpecialPlace(kPlaceStartup));
}

TEST_F(SpecialPlaceTest, TemporaryFileNamesAndTheQuickFolder) {
    // The fixed tick must be cleared with nullptr at the end, or later tests would keep using the
    // fixed name.
    platform::SetTickSourceForTests(TestTick);
    EXPECT_EQ(folder_.PathOf("tmp/t2345678.txt"), SpecialPlace(kPlaceTempFile));
    EXPECT_EQ(folder_.PathOf("tmp/t2345678.txt"), SpecialPlace(kPlaceQuickTempFile));
    {
        // An empty TEMP_QUICK counts as unset, so the quick folder falls back to TMPDIR, with its
        // trailing slash.
        ScopedEnv quick("TEMP_QUICK", "");
        EXPECT_EQ(folder_.PathOf("tmp/"), SpecialPlace(kPlaceQuickTemp));
    }
    {
        ScopedEnv quick("TEMP_QUICK", "/dev/shm");
        // A set TEMP_QUICK is returned as written, without a slash appended, but the temporary
        // file name still gets one.
        EXPECT_EQ("/dev/shm", SpecialPlace(kPlaceQuickTemp));
        EXPECT_EQ("/dev/shm/t2345678.txt", SpecialPlace(kPlaceQuickTempFile));
    }
    platform::SetTickSourceForTests(nullptr);
}

// The buffer holds 1023 bytes and a zero; a longer path is cut before a
// double-byte character that would not fit.
TEST_F(SpecialPlaceTest, LongPlacesAreCutAtACharacterBoundary) {
    std::string home = "/x";
    for (int i = 0; i < 600; ++i) home += "あ";
    ScopedEnv longHome("HOME", platform::Cp932ToUtf8(home));
    std::string place = Place(kPlaceDesktop);
    // "/x" plus 600 two-byte characters is 1202 bytes. The buffer leaves 1023 for text, so 2 + 510
    // * 2 = 1022 bytes fit, and the next character would need 1024.
    EXPECT_EQ(1022u, place.size());
    EXPECT_EQ(home.substr(0, 1022), place);
}

TEST(OSName, IsLinuxAndTheKernelRelease) {
    // The OS name is "Linux " followed by the kernel release.
    EXPECT_EQ("Linux " + FirstLine("/proc/sys/kernel/osrelease"), GetOSName());
}

TEST(WindowPresent, ExactTitleOrFoldedPartOfTitleOrClass) {
    // Each entry is a title and a class; matching may use either.
    std::vector<platform::WindowInfo> windows = {
        {"Untitled - Editor", "gedit"},
        {"Terminal", "xterm XTerm"},
        {"java -Xmx1G -jar server.jar nogui", "java"},
        {"ＡＢＣサーバ", "Fullwidth"},
    };
    struct Case {
        const char* title;
        int expected;
    } cases[] = {
        {"Untitled - Editor", 1}, {"Editor", 1},  {"editor", 1},
        {"UNTITLED", 1},          {"xterm", 1},   {"XTERM", 1},
        {"server.JAR", 1},        {"ａｂｃ", 1},  {"ＡＢＣサーバ", 1},
        {"Notepad", 0},           {"editor2", 0}, {nullptr, 0},
    };
    // An exact title matches, and so does any case-folded part of a title or class, with
    // full-width letters folded as well ("ａｂｃ" finds "ＡＢＣサーバ"). A null title never matches.
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, WindowPresentIn(c.title, windows)) << (c.title ? c.title : "null");
    }
    EXPECT_EQ(0, WindowPresentIn("Editor", {}));
    // ア is 83 41: its trail byte is no "A" to fold and find.
    EXPECT_EQ(0, WindowPresentIn("A", {{"アイ", "K"}}));
}

// This process's command line as the window finder writes it, arguments
// joined by blanks.
std::string OwnCommandLine() {
    // /proc/self/cmdline separates arguments with NUL bytes. Trailing NULs are dropped and inner
    // ones become blanks, which gives the form that WindowPresent compares against.
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    while (!text.empty() && text.back() == '\0') text.pop_back();
    for (char& c : text) {
        if (c == '\0') c = ' ';
    }
    return text;
}

// Waits up to 30 s for WindowPresent to give expected.
::testing::AssertionResult PresenceBecomes(const char* title, int expected) {
    // Checks again until the result matches or 30000 ms pass, naming what was awaited if it fails.
    return PollUntil(std::string(title) + (expected ? " to be found" : " to be gone"), 30000,
                     [&] { return WindowPresent(title) == expected; });
}

// A program started here is found by its command line while it runs, and no
// longer once it has ended, even before it is collected. The program runs in
// its own folder: it waits while the file "flag" is there. This process
// itself is never listed.
TEST(WindowPresent, FindsRunningProcessesButNotThisOneNorEndedOnes) {
    ScratchFolder folder;
    folder.Write("flag", "");
    // span: the program runs while the flag is there
    folder.Write("srv-4f1c9a.sh", "#!/bin/sh\nwhile [ -e flag ]; do sleep 0.1; done\n");
    // Owner read, write and execute permission lets StartProgram run the script.
    std::filesystem::permissions(folder.PathOf("srv-4f1c9a.sh"), std::filesystem::perms::owner_all);
    // A program that does not exist is not started.
    EXPECT_FALSE(platform::StartProgram(folder.PathOf("missing.sh"), folder.Path()));
    ASSERT_TRUE(platform::StartProgram(folder.PathOf("srv-4f1c9a.sh"), folder.Path()));
    EXPECT_TRUE(PresenceBecomes("srv-4f1c9a", 1));
    std::filesystem::remove(folder.PathOf("flag"));
    // The check runs before ReapPrograms, so an ended but uncollected process must already count
    // as gone.
    EXPECT_TRUE(PresenceBecomes("srv-4f1c9a", 0));
    // Collects the ended program and clears the program table so later tests start without it.
    platform::ReapPrograms();
    platform::ResetProgramsForTests();
    // This process's own command line must never be found.
    EXPECT_EQ(0, WindowPresent(OwnCommandLine().c_str()));
    EXPECT_EQ(0, WindowPresent("no-such-window-8c1f0e4b-7d2a"));
}

// A started program leads a process group of its own, which counts as alive
// while any of its processes lives: also after the program handed over to
// another one, or left a child behind and ended. This process's own group
// never counts.
struct GroupCase {
    const char* script;
    const char* what;             // what the test waits for before it looks
    bool (*done)(int leaderPid);  // the script has got that far
};

// The leader now runs the program it handed over to.
bool HandedOver(int leaderPid) {
    // After exec, the leader's command line holds the loop text passed to sh -c, so finding
    // "while" in it shows that the hand-over happened.
    std::ifstream file("/proc/" + std::to_string(leaderPid) + "/cmdline");
    std::string commandLine((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    return commandLine.find("while") != std::string::npos;
}

// The leader has ended and is collected.
bool LeaderGone(int leaderPid) {
    // Reaping first matters: an uncollected leader would still exist and kill with signal 0, which
    // only tests existence, would succeed.
    platform::ReapPrograms();
    return kill(leaderPid, 0) != 0;
}

// A plain loop needs no waiting before the group is checked.
bool Started(int) {
    return true;
}

TEST(ProgramGroup, AliveUntilItsLastProcessEnds) {
    const GroupCase cases[] = {
        // span: each program runs while the flag is there
        {"#!/bin/sh\nexec sh -c 'while [ -e flag ]; do sleep 0.1; done'\n", "the hand-over",
         HandedOver},
        {"#!/bin/sh\n( while [ -e flag ]; do sleep 0.1; done ) &\nexit 0\n",
         "the end of the starter", LeaderGone},
        {"#!/bin/sh\nwhile [ -e flag ]; do sleep 0.1; done\n", "the start", Started},
    };
    for (const GroupCase& c : cases) {
        SCOPED_TRACE(c.script);
        ScratchFolder folder;
        folder.Write("flag", "");
        folder.Write("srv.sh", c.script);
        std::filesystem::permissions(folder.PathOf("srv.sh"), std::filesystem::perms::owner_all);
        int group = 0;
        // The group number filled in here is also passed to done() as the leader's pid.
        ASSERT_TRUE(platform::StartProgram(folder.PathOf("srv.sh"), folder.Path(), &group));
        // The started program must lead its own group, not join this process's group.
        EXPECT_NE(group, getpgrp());
        EXPECT_TRUE(PollUntil(c.what, 30000, [&] { return c.done(group); }));
        // The group must stay alive even after its leader is collected, as long as a process in it
        // remains.
        platform::ReapPrograms();
        EXPECT_TRUE(platform::ProgramGroupAlive(group));
        std::filesystem::remove(folder.PathOf("flag"));
        // Each round reaps, so ended processes are collected before the group is checked.
        EXPECT_TRUE(PollUntil("the group's end", 30000, [group] {
            platform::ReapPrograms();
            return !platform::ProgramGroupAlive(group);
        }));
    }
    // This process's own group never counts as a live program group.
    EXPECT_FALSE(platform::ProgramGroupAlive(getpgrp()));
    platform::ResetProgramsForTests();
}

TEST(FileExists, FilesFoldersAndWildcards) {
    ScratchFolder folder;
    folder.Write("dir/a.txt", "a");
    folder.Write("dir/表.ini", "");
    std::filesystem::create_directories(folder.PathOf("dir/sub"));
    struct Case {
        std::string path;
        int expected;
    } cases[] = {
        {folder.PathOf("dir/a.txt"), 1},  {folder.PathOf("dir"), 1},
        {folder.PathOf("dir/sub/"), 1},   {folder.PathOf("dir/b.txt"), 0},
        {folder.PathOf("dir/*.txt"), 1},  {folder.PathOf("dir/*.png"), 0},
        {folder.PathOf("dir/a?txt"), 1},  {folder.PathOf("dir/?.txt"), 1},
        {folder.PathOf("dir/??.txt"), 0}, {folder.PathOf("dir/*"), 1},
        {folder.PathOf("none/*"), 0},     {"", 0},
    };
    // Folders count with or without a trailing slash. "?" matches exactly one character, including
    // the dot in "a?txt", and "*" matches any name. A missing folder, empty text and (at the next
    // line) nullptr all give 0.
    for (const Case& c : cases) EXPECT_EQ(c.expected, FileExists(c.path.c_str())) << c.path;
    EXPECT_EQ(0, FileExists(nullptr));
}

TEST(FileExists, JapaneseNamesAndWildcardsStepOverDoubleBytes) {
    ScratchFolder folder;
    folder.Write(platform::Cp932ToUtf8("表.ini"), "");
    EXPECT_EQ(1, FileExists(folder.PathOf("表.ini").c_str()));
    EXPECT_EQ(1, FileExists(folder.PathOf("?.ini").c_str()));
    EXPECT_EQ(0, FileExists(folder.PathOf("??.ini").c_str()));
}

TEST(GetFileTimes, StampsOfAFileAndAMissingOne) {
    ScratchFolder folder;
    time_t before = std::time(nullptr);
    folder.Write("f.txt", "x");
    FileTimes times;
    ASSERT_EQ(0, GetFileTimes(folder.PathOf("f.txt").c_str(), &times));
    time_t after = std::time(nullptr);
    // Each stamp must lie within a second of the window around the write; the function returns 0
    // on success and -1 for a missing file.
    for (time_t stamp : {times.creation, times.lastWrite, times.lastAccess}) {
        EXPECT_GE(stamp, before - 1);
        EXPECT_LE(stamp, after + 1);
    }
    EXPECT_EQ(-1, GetFileTimes(folder.PathOf("missing").c_str(), &times));
}

class FindFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Seven files in all, including the Japanese one. The directory symlink loops back to bmp,
        // and empty_open.bmp is a directory, so neither adds results when only files are searched.
        for (const char* name :
             {"bmp/abc_open.bmp", "bmp/OPEN.BMP", "bmp/open.png", "bmp/close.bmp",
              "bmp/sub/deep/x_open.bmp", "bmp/sub/y_open.bmp"}) {
            folder_.Write(name, "");
        }
        folder_.Write(platform::Cp932ToUtf8("bmp/開く_open.bmp"), "");
        std::filesystem::create_directory_symlink(folder_.PathOf("bmp"),
                                                  folder_.PathOf("bmp/sub/loop"));
        std::filesystem::create_directory(folder_.PathOf("bmp/empty_open.bmp"));
    }
    // Each call starts from an empty list; a depth of -1 searches every level.
    std::vector<std::string> Find(const std::string& folder, const char* pattern,
                                  int flags = kFindFiles, int depth = -1) {
        StrList list;
        return Items(FindFiles(folder.c_str(), pattern, list, flags, depth));
    }

    ScratchFolder folder_;
};

TEST_F(FindFilesTest, FindsNamesContainingThePatternIgnoringCase) {
    const std::string bmp = folder_.PathOf("bmp");
    std::vector<std::string> open = {bmp + "/OPEN.BMP", bmp + "/abc_open.bmp",
                                     bmp + "/sub/deep/x_open.bmp", bmp + "/sub/y_open.bmp",
                                     bmp + "/開く_open.bmp"};
    EXPECT_EQ(open, Find(bmp, "*open.bmp"));
    // A trailing slash on the folder gives the same paths, and the pattern's case is ignored.
    EXPECT_EQ(open, Find(bmp + "/", "*OPEN.bmp"));
    EXPECT_EQ(std::vector<std::string>{bmp + "/close.bmp"}, Find(bmp, "*close.bmp"));
    // "*" finds exactly the seven files: the looping symlink is not followed into duplicates, and
    // the directory named like a file is not listed.
    EXPECT_EQ(7u, Find(bmp, "*").size());
    // ";" joins patterns: five "open" files plus close.bmp make 6.
    EXPECT_EQ(6u, Find(bmp, "*open.bmp;*close.bmp").size());
}

TEST_F(FindFilesTest, DepthLimitFlagsAndMissingFolders) {
    const std::string bmp = folder_.PathOf("bmp");
    // A pattern without wildcards matches names containing it. Depth 0 keeps the top level
    // (OPEN.BMP, abc_open.bmp and the Japanese name, 3), and depth 1 adds sub/y_open.bmp (4).
    EXPECT_EQ(3u, Find(bmp, "open.bmp", kFindFiles, 0).size());
    EXPECT_EQ(4u, Find(bmp, "open.bmp", kFindFiles, 1).size());
    // Without kFindFiles in the flags, no files are listed.
    EXPECT_TRUE(Find(bmp, "open.bmp", 0).empty());
    EXPECT_TRUE(Find(folder_.PathOf("nothing"), "").empty());
    EXPECT_TRUE(Find("", "").empty());

    StrList list;
    list.Add("kept");
    // FindFiles appends to the list it is given rather than clearing it.
    FindFiles(bmp.c_str(), "close", list, kFindFiles, -1);
    EXPECT_EQ((std::vector<std::string>{"kept", bmp + "/close.bmp"}), Items(list));
}

}  // namespace
