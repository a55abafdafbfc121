// The mapping list without a window: the count argument, the lines printed
// for scripts, and whole list runs against a fake router on loopback.
#include "app/commands/list_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/commands/port_commands.h"
#include "app/sluice_app.h"
#include "tests/app/app_test_base.h"
#include "tests/app/test_adapters.h"

namespace {

// ListCount's rules as this table pins them: no count gives 100, and a count above 1000 is capped
// at 1000, even one too long for any integer. Zero, a sign, trailing letters, an empty argument or
// a leading space all give 0, so only plain digits count.
TEST(ListCountTest, DefaultCapAndBadCounts) {
    struct Case {
        std::vector<std::string> args;
        int count;
    };
    const Case cases[] = {
        {{"/list"}, 100},
        {{"/list", "5"}, 5},
        {{"/list", "1000"}, 1000},
        {{"/list", "1001"}, 1000},
        {{"/list", "99999999999999999999"}, 1000},
        {{"/list", "0"}, 0},
        {{"/list", "-3"}, 0},
        {{"/list", "12x"}, 0},
        {{"/list", ""}, 0},
        {{"/list", " 7"}, 0},
    };
    // The trace names the last argument, which for the bare "/list" row is the switch itself.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        EXPECT_EQ(c.count, ListCount(c.args));
    }
}

TEST(ListLineTest, FieldsInScriptOrderWithoutControlCharacters) {
    EXPECT_EQ("8000\tTCP\t192.168.0.5\t9000\t1\tWeb8000T\t0\n",
              ListLine("\t8000\tTCP\t9000\t192.168.0.5\t1\tWeb8000T\t0"));
    // A router's text cannot move the fields or reach the terminal's escapes.
    EXPECT_EQ("8001\tUDP\t10.0.0.9\t8001\t0\tevil[2Jtext表\t3600\n",
              ListLine("1.2.3.4\t8001\tUDP\t8001\t10.0.0.9\t0\tevil\x1b[2J\r\ntext表\t3600"));
    // Empty input still yields seven empty tab-separated fields and a newline, so a script always
    // sees the same column count.
    EXPECT_EQ("\t\t\t\t\t\t\n", ListLine(""));
}

// Startup reads the arguments and only arms the list timer. The fake router is aimed after that,
// and nothing is asked until FireTimer runs the list.
class ListRunTest : public AppTest {
  protected:
    // Starts a list run and aims it at a fresh fake router; the timer
    // fires with FireTimer.
    void Start(const std::vector<std::string>& args) {
        ASSERT_EQ(RunKind::kList, app_.Startup(args));
        ASSERT_EQ((std::pair<int, int>{kTimerBatchList, 200}), ui_.startedTimers.back());
        AimAtFakeRouter();
    }
    void FireTimer() { app_.OnTimer(kTimerBatchList); }
    // The port serves as both external and internal port, and "d" plus the port is the
    // description, so each printed line can be foreseen: "8000" ends in "\td8000\t0".
    SoapOutputs Entry(const std::string& port, const std::string& client) {
        return {{"NewExternalPort", port}, {"NewProtocol", "TCP"},
                {"NewInternalPort", port}, {"NewInternalClient", client},
                {"NewEnabled", "1"},       {"NewPortMappingDescription", "d" + port},
                {"NewLeaseDuration", "0"}};
    }

    SluiceApp app_{ui_};
};

TEST_F(ListRunTest, PrintsEveryHostsMappingsAndEndsDone) {
    Start({"/list_hide"});
    // Two entries are queued, then every later request gets an error status; the list ends at that
    // error and the run still ends done.
    igd_->QueueAnswer(IgdScenario::kNormal, "GetGenericPortMappingEntry",
                      Entry("8000", "192.168.0.10"));
    igd_->QueueAnswer(IgdScenario::kNormal, "GetGenericPortMappingEntry",
                      Entry("8001", "192.168.0.77"));
    igd_->AnswerActions(IgdScenario::kErrorStatus, "GetGenericPortMappingEntry", {});
    FireTimer();

    EXPECT_TRUE(ui_.hidden);
    // Both hosts' mappings are printed, not only those pointing at this computer.
    EXPECT_EQ(
        "8000\tTCP\t192.168.0.10\t8000\t1\td8000\t0\n"
        "8001\tTCP\t192.168.0.77\t8001\t1\td8001\t0\n",
        ui_.output);
    EXPECT_EQ(std::vector<int>{kExitBatchDone}, ui_.exitCodes);
    EXPECT_TRUE(ui_.messages.empty());
}

// The router answers every request, so only the count stops the run: exactly 3 requests. Without
// "_hide" the window stays shown with its busy caption.
TEST_F(ListRunTest, TheCountLimitsTheRequests) {
    Start({"/list", "3"});
    igd_->AnswerActions(IgdScenario::kNormal, "GetGenericPortMappingEntry",
                        Entry("8000", "192.168.0.10"));
    FireTimer();
    EXPECT_FALSE(ui_.hidden);
    EXPECT_EQ(std::vector<std::string>{"List...."}, ui_.busyCaptions);
    EXPECT_EQ(3u, igd_->ActionRequests().size());
    EXPECT_EQ(kExitBatchDone, ui_.ExitCode());
}

TEST_F(ListRunTest, NoRouterEndsFailedWithTheReason) {
    // A default gateway, so that the missing router is the cause named.
    SetAdaptersForTests({Adapter("192.168.0.10", "192.168.0.1", 1)}, "");
    ASSERT_EQ(RunKind::kList, app_.Startup({"/list_hide"}));
    // State -1 with a message stands for a router search that failed; the message follows
    // kRouterNotFound after a CRLF.
    glb_IgdState = -1;
    glb_IgdMessage = "IGDエラー3(ルーター反応なし)";
    app_.OnTimer(kTimerBatchList);
    EXPECT_EQ("", ui_.output);
    EXPECT_EQ(kExitBatchFailed, ui_.ExitCode());
    ASSERT_EQ(1u, ui_.messages.size());
    EXPECT_EQ(std::string(kRouterNotFound) + "\r\nIGDエラー3(ルーター反応なし)", ui_.messages[0]);
}

// The count "all" is refused when the timer fires, before any request, with the range message and
// a failed exit.
TEST_F(ListRunTest, ABadCountIsRefusedBeforeTheRouterIsAsked) {
    Start({"/list_hide", "all"});
    FireTimer();
    EXPECT_TRUE(igd_->ActionRequests().empty());
    EXPECT_EQ(kExitBatchFailed, ui_.ExitCode());
    EXPECT_EQ(std::vector<std::string>{"一覧の件数は1から1000の数で指定してください"},
              ui_.messages);
}

}  // namespace
