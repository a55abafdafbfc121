// The built program's language, run without a display in the lab's client
// namespace: a refused open (UPnP error 718) and a run that finds no router,
// with the English and the Japanese locale, and which variable wins: LC_ALL
// over LANG, SLUICE_LANG over both, the settings file's Language over the
// locale.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/foundation/scratch_folder.h"
#include "tests/support/lab_router.h"
#include "tests/support/routed_lab.h"

namespace {

constexpr char kRouterDescription[] = "http://10.77.0.1:2869/rootDesc.xml";

class LanguageLabTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(lab::EnterRoutedLab());
        ASSERT_NE("", lab::CopyProgram(SLUICE_BINARY, scratch_.Path(), "sluice"));
    }
    void TearDown() override { EXPECT_TRUE(lab::LeaveRoutedLab()); }
    // Runs the program with only the given language variables set.
    lab::CommandResult Run(const std::string& variables, const std::string& arguments) {
        return lab::RunInClient(
            "env -u DISPLAY -u WAYLAND_DISPLAY -u SLUICE_LANG -u LC_ALL -u LC_MESSAGES -u LANG " +
            variables + " " + program_ + " " + arguments + " </dev/null");
    }

    ScratchFolder scratch_;
    std::string program_ = scratch_.PathOf("sluice");
};

struct Expected {
    const char* variables;
    const char* text;
    const char* more = "";  // a second part, found anywhere in the output
};

void ExpectFound(const lab::CommandResult& run, const Expected& expected) {
    EXPECT_EQ(2, run.status) << run.output;
    for (const char* text : {expected.text, expected.more}) {
        EXPECT_NE(std::string::npos, run.output.find(text))
            << expected.variables << ": " << text << "\n"
            << run.output;
    }
}

TEST_F(LanguageLabTest, RefusedOpenIsExplainedInTheLocalesLanguage) {
    // Another LAN address holds the port already: the router answers 718.
    lab::CommandResult other = lab::RunInClient(std::string("upnpc -u ") + kRouterDescription +
                                                " -a 10.77.0.9 8200 8200 TCP");
    ASSERT_EQ(0, other.status) << other.output;
    const Expected cases[] = {
        {"LANG=C.UTF-8", "Opening the port failed",
         "AddPortMapping error (http://10.77.0.1:2869/ctl/IPConn) UPnP error 718 "
         "ConflictInMappingEntry: This WAN port is mapped to another computer (another LAN "
         "address) already."},
        {"LANG=ja_JP.UTF-8", u8"ポート開放に失敗しました",
         u8"AddPortMappingエラー(http://10.77.0.1:2869/ctl/IPConn) UPnPエラー718 "
         u8"ConflictInMappingEntry: "
         u8"このWANポートは別のコンピューター（別のLANアドレス）に割り当て済"
         u8"みです。"},
    };
    for (const Expected& expected : cases) {
        ExpectFound(Run(expected.variables, "/open_hide 8200 TCP"), expected);
    }
}

TEST_F(LanguageLabTest, NoRouterIsReportedInTheLocalesLanguage) {
    // The settings beside the program name a router that does not exist.
    scratch_.Write("sluice.ini", "[設定]\r\nSIKIBETU=uuid:no-such-router\r\n");
    const Expected cases[] = {
        {"LANG=C.UTF-8", "Opening the port failed", "No router found (please check the following)"},
        {"LANG=ja_JP.UTF-8", u8"ポート開放に失敗しました",
         u8"ルーターが見つかりません（下記を確認してください）"},
    };
    for (const Expected& expected : cases) {
        ExpectFound(Run(expected.variables, "/open_hide 8300 TCP"), expected);
    }
}

TEST_F(LanguageLabTest, LcAllBeatsLangAndSluiceLangBeatsBoth) {
    const char* english = u8"①The port number is not valid (1-65535)";
    const char* japanese = u8"①ポート番号が無効です(1-65535)";
    const Expected cases[] = {
        {"", english},  // no locale at all: cron, systemd
        {"LANG=C", english},
        {"LANG=POSIX", english},
        {"LC_ALL=C.UTF-8 LANG=ja_JP.UTF-8", english},
        {"LC_ALL=ja_JP.UTF-8 LANG=C.UTF-8", japanese},
        {"LC_MESSAGES=ja_JP.UTF-8 LANG=C.UTF-8", japanese},
        {"SLUICE_LANG=en LC_ALL=ja_JP.UTF-8 LANG=ja_JP.UTF-8", english},
        {"SLUICE_LANG=ja LC_ALL=C.UTF-8 LANG=C.UTF-8", japanese},
    };
    for (const Expected& expected : cases) {
        ExpectFound(Run(expected.variables, "/open_hide abc TCP"), expected);
    }
}

TEST_F(LanguageLabTest, TheSettingsFileBeatsTheLocaleAndSluiceLangBeatsIt) {
    scratch_.Write("sluice.ini", "[設定]\r\nLanguage=en\r\n");
    const Expected cases[] = {
        {"LANG=ja_JP.UTF-8", u8"①The port number is not valid (1-65535)"},
        {"SLUICE_LANG=ja LANG=C", u8"①ポート番号が無効です(1-65535)"},
    };
    for (const Expected& expected : cases) {
        ExpectFound(Run(expected.variables, "/open_hide abc TCP"), expected);
    }
}

}  // namespace
