// The sluice program itself, run as a user runs it, without a display.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/windows/usage.h"
#include "foundation/build_settings.h"
#include "foundation/text_catalogue.h"
#include "platform/charset.h"
#include "tests/foundation/scratch_folder.h"

namespace {

// exitCode stays -1 when the program timed out or did not exit normally.
struct ProgramRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// The line the program writes when it cannot load its windows.
constexpr char kNoWindowsLine[] = "sluice: cannot load the windows (";

// Runs program with DISPLAY set to display (none when empty).
ProgramRun RunProgram(const QString& program, const QString& display, const QStringList& args) {
    // DISPLAY is set only when one is given. WAYLAND_DISPLAY and QT_QPA_PLATFORM are removed so
    // the child neither inherits the tests' offscreen platform nor finds another display.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    if (!display.isEmpty()) environment.insert(QStringLiteral("DISPLAY"), display);
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, args);
    ProgramRun run;
    // After 20 s the child is killed and reaped. The run returned keeps exitCode -1 and empty
    // output.
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput().toStdString();
    run.err = process.readAllStandardError().toStdString();
    return run;
}

ProgramRun RunWithDisplay(const QString& display, const QStringList& args) {
    // SLUICE_PROGRAM is the path of the built program, given by the build settings.
    return RunProgram(QStringLiteral(SLUICE_PROGRAM), display, args);
}

ProgramRun RunWithoutDisplay(const QStringList& args) {
    return RunWithDisplay(QString(), args);
}

// Both help spellings are run without a display. The output must be exactly the usage text
// converted from CP932 to UTF-8, with nothing on stderr.
TEST(ProgramTest, HelpPrintsTheUsageAndEndsWithZeroBeforeAnythingElse) {
    for (const char* help : {"--help", "-h"}) {
        ProgramRun run = RunWithoutDisplay({QString::fromLatin1(help)});
        SCOPED_TRACE(help);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, platform::Cp932ToUtf8(UsageText()));
    }
}

TEST(ProgramTest, VersionPrintsTheBuildsVersionAndEndsWithZero) {
    ProgramRun run = RunWithoutDisplay({QStringLiteral("--version")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, std::string("sluice ") + SLUICE_VERSION + "\n");
}

// With a display or without: the argument is named, with the usage line.
TEST(ProgramTest, AnUnknownSwitchIsNamedWithTheUsageLineAndEndsWithTwo) {
    // ":9999" is a display that cannot be reached (see the test below). The unknown switch is
    // reported the same way whether or not a display is set. "/opne_hide" holds the word "hide"
    // but still counts as unknown.
    for (const QString& display : {QString(), QStringLiteral(":9999")}) {
        SCOPED_TRACE(display.toStdString());
        for (const char* word : {"/bogus", "/opne_hide"}) {
            ProgramRun run = RunWithDisplay(display, {QString::fromLatin1(word),
                                                      QStringLiteral("8000"), QStringLiteral("TCP")});
            EXPECT_EQ(run.exitCode, 2) << word;
            EXPECT_EQ(run.out, "") << word;
            EXPECT_EQ(run.err, platform::Cp932ToUtf8(UnknownSwitchLine(word)));
        }
    }
}

// Runs in this process and starts no program. For each language it looks for the grammar line,
// each switch word set off by two leading spaces and a trailing space, and each exit-code text.
TEST(ProgramTest, UsageNamesTheGrammarEverySwitchAndTheExitCodesInEitherLanguage) {
    struct Usage {
        Language language;
        std::vector<const char*> codes;
    };
    const Usage usages[] = {
        {Language::kEnglish, {"1 done", "2 failed", "0 setup or wizard"}},
        {Language::kJapanese, {u8"1 完了", u8"2 失敗", u8"0 setup か wizard の終了"}},
    };
    for (const Usage& expected : usages) {
        SetLanguage(expected.language);
        std::string usage = platform::Cp932ToUtf8(UsageText());
        EXPECT_NE(usage.find(u8"sluice [switch] [WAN ports] [TCP|UDP] [LAN ports] "
                             u8"[LAN IP|自動1|自動2|自動3] [comment]"),
                  std::string::npos);
        for (const char* word :
             {"open", "close", "closeall", "list", "setup", "wizard", "hide", "debug"}) {
            EXPECT_NE(usage.find(std::string("  ") + word + " "), std::string::npos) << word;
        }
        for (const char* code : expected.codes) {
            EXPECT_NE(usage.find(code), std::string::npos) << code;
        }
    }
    // Puts the language back so that later tests do not inherit the last language set here.
    ResetLanguageForTests();
}

// An interactive start, debug or the wizard without a display ends with 2. stderr holds exactly
// the no-display line and nothing else.
TEST(ProgramTest, AWindowRunWithoutADisplayEndsWithTwoAndOneUsageLine) {
    for (QStringList args : {QStringList{}, QStringList{QStringLiteral("debug")},
                             QStringList{QStringLiteral("/wizard")}}) {
        ProgramRun run = RunWithoutDisplay(args);
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, platform::Cp932ToUtf8(NoDisplayLine()));
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
    }
}

// A display that fails to connect gives the no-display line, never the line for a missing window
// library.
TEST(ProgramTest, ADisplayThatCannotBeReachedCountsAsNoDisplay) {
    ProgramRun run = RunWithDisplay(QStringLiteral(":9999"), {});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find(platform::Cp932ToUtf8(NoDisplayLine())), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(kNoWindowsLine), std::string::npos) << run.err;
}

// Without its window library the program says so in one line and goes on
// as it does without a display.
TEST(ProgramTest, WithoutItsWindowLibraryTheProgramGoesOnWithoutWindows) {
    // The copy of the program in a scratch folder is the run without its window library that the
    // comment above describes.
    ScratchFolder scratch;
    std::string program = scratch.PathOf("sluice");
    ASSERT_TRUE(std::filesystem::copy_file(SLUICE_PROGRAM, program));
    for (QStringList args :
         {QStringList{},
          QStringList{QStringLiteral("/open"), QStringLiteral("abc"), QStringLiteral("TCP")}}) {
        ProgramRun run = RunProgram(QString::fromStdString(program), QStringLiteral(":9999"), args);
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(run.exitCode, 2);
        // stderr must begin with the no-windows line, found with rfind at position 0, and hold
        // exactly one more line after it.
        EXPECT_EQ(run.err.rfind(kNoWindowsLine, 0), 0u) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
    }
}

}  // namespace
