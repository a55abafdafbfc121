// The command line: what each position sets, how the switch words choose the
// run, and the first-run rule.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/settings_keys.h"
#include "foundation/settings.h"
#include "foundation/trace.h"
#include "tests/app/app_test_base.h"

namespace {

// Fields and settings before the command line: as the start-up leaves them.
constexpr char kStoredPort[] = "7000";
// Stored in fields_ by SetUp, so the rows can tell a kept value from one that the command line
// wrote.
constexpr char kStoredComment[] = "Sluice";
constexpr char kStoredAddress[] = "10.0.0.9";

// The fields and settings after the command line. Each starts as the
// start-up left it; a row names only what its command line changes.
struct Outcome {
    RunKind kind = RunKind::kInteractive;
    std::string switchText;
    std::string wanPort = kStoredPort;
    std::string lanPort;
    std::string protocolSetting = "TCP";
    int protocol = kProtocolTcp;
    std::string lanIp;
    // The NoArguments row expects "2", so this is the mode that RegisterSettingDefaults leaves.
    std::string addressMode = "2";
    std::string fixedAddress = kStoredAddress;
    std::string comment = kStoredComment;
    int debug = 0;

    // switchText is kept in lower case: "/CLOSEALL" gives "/closeall" and "-Close" gives "-close".
    Outcome& Run(RunKind value, const char* word) {
        kind = value;
        switchText = word;
        return *this;
    }
    // When the fourth position is missing, the LAN port copies the WAN port: {"/open", "8000",
    // "TCP"} gives "8000" for both.
    Outcome& Ports(const char* wan, const char* lan) {
        wanPort = wan;
        lanPort = lan;
        return *this;
    }
    // The setting keeps unknown text as given ("sctp") with kProtocolNone. "tcp" in any case is
    // stored as "TCP".
    Outcome& Protocol(const char* setting, int value) {
        protocolSetting = setting;
        protocol = value;
        return *this;
    }
    // The mode is "1" for 自動1 and localhost, "2" for 自動2 and "3" for 自動3. Any other text gives "0"
    // and also becomes the fixed address.
    Outcome& Address(const char* ip, const char* mode) {
        lanIp = ip;
        addressMode = mode;
        return *this;
    }
    Outcome& Fixed(const char* address) {
        fixedAddress = address;
        return *this;
    }
    Outcome& Comment(const char* text) {
        comment = text;
        return *this;
    }
    // Set by "debug" as the switch or by a switch that ends in "_debug", such as "/open_debug".
    Outcome& Debug() {
        debug = 1;
        return *this;
    }
};

// name becomes the suffix of the parameterized test name, so each row shows up as its own test.
struct CommandLineCase {
    const char* name;
    std::vector<std::string> args;
    Outcome outcome;
};

// "/opencloseall" runs kOpen because open is tested before closeall. "/open_setup" gives kSetup,
// and an unknown word such as "/hide" stays interactive.
const CommandLineCase kCases[] = {
    {"NoArguments", {}, Outcome()},
    {"DebugAlone", {"debug"}, Outcome().Run(RunKind::kInteractive, "debug").Debug()},
    {"OpenPortProtocol",
     {"/open", "8000", "TCP"},
     Outcome().Run(RunKind::kOpen, "/open").Ports("8000", "8000")},
    {"Auto2",
     {"/open", "8000", "UDP", "8000", "自動2"},
     Outcome()
         .Run(RunKind::kOpen, "/open")
         .Ports("8000", "8000")
         .Protocol("UDP", kProtocolUdp)
         .Address("自動2", "2")},
    {"Auto1",
     {"/open", "8000", "UDP", "9000", "自動1"},
     Outcome()
         .Run(RunKind::kOpen, "/open")
         .Ports("8000", "9000")
         .Protocol("UDP", kProtocolUdp)
         .Address("自動1", "1")},
    {"Auto3",
     {"/open", "8000", "UDP", "9000", "自動3"},
     Outcome()
         .Run(RunKind::kOpen, "/open")
         .Ports("8000", "9000")
         .Protocol("UDP", kProtocolUdp)
         .Address("自動3", "3")},
    {"LocalhostIsAuto1",
     {"/open", "8000", "TCP", "8000", "localhost"},
     Outcome().Run(RunKind::kOpen, "/open").Ports("8000", "8000").Address("localhost", "1")},
    {"FixedAddress",
     {"/open", "8000", "TCP", "8000", "192.168.0.5"},
     Outcome()
         .Run(RunKind::kOpen, "/open")
         .Ports("8000", "8000")
         .Address("192.168.0.5", "0")
         .Fixed("192.168.0.5")},
    {"AllSix",
     {"/open_debug", "8000-8003", "TCP", "9000-9001", "192.168.0.6", "Web"},
     Outcome()
         .Run(RunKind::kOpen, "/open_debug")
         .Ports("8000-8003", "9000-9001")
         .Address("192.168.0.6", "0")
         .Fixed("192.168.0.6")
         .Comment("Web")
         .Debug()},
    {"ProtocolInAnyCaseIsWrittenInCapitals",
     {"/close", "8000", "tcp"},
     Outcome().Run(RunKind::kClose, "/close").Ports("8000", "8000")},
    {"OtherProtocolIsKeptAsGiven",
     {"/close", "8000", "sctp"},
     Outcome()
         .Run(RunKind::kClose, "/close")
         .Ports("8000", "8000")
         .Protocol("sctp", kProtocolNone)},
    {"CloseAllUpperCase", {"/CLOSEALL"}, Outcome().Run(RunKind::kCloseAll, "/closeall")},
    {"OpenTestedFirst", {"/opencloseall"}, Outcome().Run(RunKind::kOpen, "/opencloseall")},
    {"DashClose",
     {"-Close", "8000-8005", "UDP"},
     Outcome()
         .Run(RunKind::kClose, "-close")
         .Ports("8000-8005", "8000-8005")
         .Protocol("UDP", kProtocolUdp)},
    {"Wizard", {"/wizard"}, Outcome().Run(RunKind::kWizard, "/wizard")},
    {"SetupBeforeOpen", {"/open_setup"}, Outcome().Run(RunKind::kSetup, "/open_setup")},
    {"UnknownWord", {"/hide"}, Outcome().Run(RunKind::kInteractive, "/hide")},
};

class CommandLineTest : public ::testing::TestWithParam<CommandLineCase> {
  protected:
    // SetupTest "1" marks the test as already done, so ChooseRun(true) returns the switch's run
    // and never kFirstRun.
    void SetUp() override {
        ResetAppState();
        RegisterSettingDefaults();
        glb_Settings.Set(key::kFixedAddress, kStoredAddress);
        glb_Settings.Set(key::kSetupTest, "1");
        fields_.wanPort = kStoredPort;
        fields_.comment = kStoredComment;
        fields_.protocol = kProtocolTcp;
    }
    void TearDown() override { ResetAppState(); }
    MainFields fields_;
};

TEST_P(CommandLineTest, AppliesPositionsAndChoosesRun) {
    const CommandLineCase& row = GetParam();
    const Outcome& c = row.outcome;
    // ApplyCommandLine writes both fields_ and the globals glb_SwitchText, glb_DebugFlag and the
    // settings, so every one of them is checked.
    ApplyCommandLine(row.args, fields_);
    EXPECT_EQ(c.switchText, glb_SwitchText);
    EXPECT_EQ(c.wanPort, fields_.wanPort);
    EXPECT_EQ(c.lanPort, fields_.lanPort);
    EXPECT_EQ(c.protocolSetting, glb_Settings.Get(key::kProtocol));
    EXPECT_EQ(c.protocol, fields_.protocol);
    EXPECT_EQ(c.lanIp, fields_.lanIp);
    EXPECT_EQ(c.addressMode, glb_Settings.Get(key::kAddressMode));
    EXPECT_EQ(c.fixedAddress, glb_Settings.Get(key::kFixedAddress));
    EXPECT_EQ(c.comment, fields_.comment);
    EXPECT_EQ(c.debug, glb_DebugFlag);
    EXPECT_EQ(c.kind, ChooseRun(true));
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLineTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

class FirstRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetAppState();
        // With SetupTest left at 9, ChooseRun(true) offers the first-run prompt.
        RegisterSettingDefaults();  // SetupTest 9: never tested, a first run
    }
    void TearDown() override { ResetAppState(); }
    // Uses fresh fields for each call and passes only the switch word, so nothing carries over
    // between the calls in one test.
    RunKind Choose(const char* switchText, bool offerFirstRun) {
        MainFields fields;
        ApplyCommandLine({switchText}, fields);
        return ChooseRun(offerFirstRun);
    }
};

// /setup is not replaced by the prompt, and /porttest and /keep (in any case, with or without
// _debug) run without a window, so they come before it.
TEST_F(FirstRunTest, PromptTakesPrecedenceOverBatchWordsWhenOffered) {
    EXPECT_EQ(RunKind::kFirstRun, Choose("/open", true));
    EXPECT_EQ(RunKind::kFirstRun, Choose("/closeall_hide", true));
    EXPECT_EQ(RunKind::kSetup, Choose("/setup", true));
    // Runs without a window come before the prompt, which needs one.
    EXPECT_EQ(RunKind::kPortTest, Choose("/porttest", true));
    EXPECT_EQ(RunKind::kKeep, Choose("/keep", true));
    EXPECT_EQ(RunKind::kKeep, Choose("/KEEP_debug", true));
}

TEST_F(FirstRunTest, WithoutPromptBatchWordsAreCarriedOut) {
    EXPECT_EQ(RunKind::kOpen, Choose("/open_hide", false));
    EXPECT_EQ(RunKind::kCloseAll, Choose("/closeall", false));
    EXPECT_EQ(RunKind::kList, Choose("/LIST_hide", false));
    EXPECT_EQ(RunKind::kClose, Choose("/close_list", false)) << "the list comes after close";
    // An empty switch with no prompt falls through to the interactive run.
    EXPECT_EQ(RunKind::kInteractive, Choose("", false));
}

// "--server URL" is taken out wherever it stands after the switch, so the
// positions read as without it; a "--server" that is the switch is none.
TEST(ServerOptionTest, TakesNoPosition) {
    struct Case {
        std::vector<std::string> args;
        const char* server;  // nullptr: none given
        const char* port;
        int protocol;
    };
    // "--server" with nothing after it still gives a server, but empty. "--serverx" is not the
    // option, so it takes the protocol position and gives kProtocolNone. "--server" as the switch
    // removes nothing, so "28800" and "TCP" read as usual.
    const Case cases[] = {
        {{"/porttest", "--server", "http://t:8080", "28800", "UDP"}, "http://t:8080", "28800",
         kProtocolUdp},
        {{"/porttest", "28800", "--server", "http://t:8080", "UDP"}, "http://t:8080", "28800",
         kProtocolUdp},
        {{"/porttest", "28800", "UDP", "--server=http://t/"}, "http://t/", "28800", kProtocolUdp},
        {{"/porttest", "28800", "UDP", "--server"}, "", "28800", kProtocolUdp},
        {{"/porttest", "28800", "--serverx", "UDP"}, nullptr, "28800", kProtocolNone},
        {{"--server", "28800", "TCP"}, nullptr, "28800", kProtocolTcp},
    };
    for (const Case& c : cases) {
        // Labels failures with the second argument. It does not tell every case apart, because
        // several start with "28800".
        SCOPED_TRACE(c.args[1]);
        // Reset for each case, because ApplyCommandLine writes process-wide values that the next
        // case would otherwise see.
        ResetAppState();
        MainFields fields;
        ApplyCommandLine(c.args, fields);
        EXPECT_EQ(c.server != nullptr, fields.testServer.has_value());
        if (c.server) {
            EXPECT_EQ(c.server, *fields.testServer);
        }
        EXPECT_EQ(c.port, fields.wanPort);
        EXPECT_EQ(c.protocol, fields.protocol);
    }
    // A plain TEST has no TearDown, so the last case's values are cleared here.
    ResetAppState();
}

}  // namespace
