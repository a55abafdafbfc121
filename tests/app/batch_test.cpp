// Batch runs: the pictures of the busy panel, what the timers show or hide,
// and whole runs from the command line to the exit code against a fake
// router on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/batch_timers.h"
#include "app/commands/port_commands.h"
#include "app/settings_keys.h"
#include "app/sluice_app.h"
#include "tests/app/app_test_base.h"

namespace {

// The fifth position of the open runs. Any address that is not an 自動 word or localhost is taken as
// a fixed address (address mode 0 in the command-line cases).
constexpr char kLanAddress[] = "192.168.0.10";

class BatchTest : public AppTest {
  protected:
    // Starts the program with args and aims the router session it reset at
    // the fake router.
    void Start(const std::vector<std::string>& args) {
        // Startup resets the router session, so AimAtFakeRouter has to come after it. Aiming first
        // would be undone and no request would reach igd_.
        app_.Startup(args);
        AimAtFakeRouter();
    }
    // Ends in a slash because picture paths are this folder plus a relative name, for example
    // "bmp/" + "more/blue_open.bmp".
    std::string BmpFolder() const { return scratch_.PathOf("bmp/"); }

    SluiceApp app_{ui_};
};

// Open pictures may come from a subfolder, and the choice can vary between calls. "closeall.bmp"
// is never taken for the close kind even though its name starts with "close", and notes.txt is
// never chosen.
TEST_F(BatchTest, PicturesAreChosenByKind) {
    scratch_.Write("bmp/open.bmp", "BM");
    scratch_.Write("bmp/more/blue_open.bmp", "BM");
    scratch_.Write("bmp/close.bmp", "BM");
    scratch_.Write("bmp/closeall.bmp", "BM");
    scratch_.Write("bmp/notes.txt", "");
    // Ten draws, because a single draw could hit the same open picture every time and miss a wrong
    // pick.
    for (int i = 0; i < 10; ++i) {
        std::string open = BatchPicture(BmpFolder(), kPictureOpen);
        EXPECT_TRUE(open == BmpFolder() + "open.bmp" || open == BmpFolder() + "more/blue_open.bmp")
            << open;
    }
    EXPECT_EQ(BmpFolder() + "close.bmp", BatchPicture(BmpFolder(), kPictureClose));
    EXPECT_EQ(BmpFolder() + "closeall.bmp", BatchPicture(BmpFolder(), kPictureCloseAll));
}

// With no bmp folder, the picture path is empty and the busy panel keeps only its caption. The
// folder is still named under the scratch program folder.
TEST_F(BatchTest, NoPictureFolderLeavesCaption) {
    EXPECT_EQ("", BatchPicture(BmpFolder(), kPictureOpen));
    EXPECT_EQ(scratch_.PathOf("bmp/"), BatchPictureFolder());
}

// The range 8000-8002 with LAN port 8000 sends three AddPortMapping requests, with external ports
// 8000, 8001 and 8002, all to internal port 8000. The hidden run hides the window, shows no busy
// panel and stops its timer once.
TEST_F(BatchTest, HiddenOpenEndsDoneWithoutWindow) {
    Start({"/open_hide", "8000-8002", "TCP", "8000", kLanAddress});
    app_.OnTimer(kTimerBatchOpen);
    EXPECT_EQ(std::vector<int>{kTimerBatchOpen}, ui_.stoppedTimers);
    EXPECT_TRUE(ui_.hidden);
    EXPECT_TRUE(ui_.busyCaptions.empty());
    EXPECT_EQ((std::vector<std::string>{"8000", "8001", "8002"}),
              Sent("AddPortMapping", "NewExternalPort"));
    EXPECT_EQ((std::vector<std::string>(3, "8000")), Sent("AddPortMapping", "NewInternalPort"));
    EXPECT_TRUE(ui_.messages.empty());
    EXPECT_EQ(std::vector<int>{kExitBatchDone}, ui_.exitCodes);
}

// A visible close disables the window instead of hiding it, and shows the caption, the picture and
// the "Port Close...." status line. Only UDP is sent to DeletePortMapping.
TEST_F(BatchTest, CloseShowsBusyPanelWithPicture) {
    scratch_.Write("bmp/close.bmp", "BM");
    Start({"/close", "8000", "UDP"});
    app_.OnTimer(kTimerBatchClose);
    EXPECT_FALSE(ui_.hidden);
    EXPECT_FALSE(ui_.disableCount == 0);
    EXPECT_EQ(std::vector<std::string>{"Close...."}, ui_.busyCaptions);
    EXPECT_EQ(std::vector<std::string>{BmpFolder() + "close.bmp"}, ui_.busyPictures);
    EXPECT_NE(ui_.statusLines.end(),
              std::find(ui_.statusLines.begin(), ui_.statusLines.end(), "Port Close...."));
    EXPECT_EQ(std::vector<std::string>{"UDP"}, Sent("DeletePortMapping", "NewProtocol"));
    EXPECT_EQ(std::vector<int>{kExitBatchDone}, ui_.exitCodes);
}

// Even with an error answer to the entry query, the close-all run exits as done. With no bmp
// folder its picture is "".
TEST_F(BatchTest, CloseAllShowsItsCaptionWithoutPictures) {
    Start({"/closeall"});
    igd_->QueueAnswer(IgdScenario::kErrorStatus, "GetGenericPortMappingEntry", {});
    app_.OnTimer(kTimerBatchCloseAll);
    EXPECT_EQ(std::vector<std::string>{"All Close...."}, ui_.busyCaptions);
    EXPECT_EQ(std::vector<std::string>{""}, ui_.busyPictures);
    EXPECT_EQ("Port All Close....", ui_.statusLines.back());
    EXPECT_EQ(std::vector<int>{kExitBatchDone}, ui_.exitCodes);
}

// MessageOff=1 in the ini file silences the message boxes but does not change the failed exit
// code.
TEST_F(BatchTest, FailedOpenWithMessagesOffStillFails) {
    scratch_.Write("sluice.ini", "[設定]\r\nMessageOff=1\r\n");
    Start({"/open_hide", "8000", "TCP", "8000", kLanAddress});
    igd_->AnswerActions(IgdScenario::kErrorStatus, "AddPortMapping", {});
    app_.OnTimer(kTimerBatchOpen);
    EXPECT_TRUE(ui_.messages.empty());
    EXPECT_EQ(std::vector<int>{kExitBatchFailed}, ui_.exitCodes);
}

// An invalid port is reported even without MessageOff, and the run fails before any request
// reaches the router.
TEST_F(BatchTest, InvalidPortEndsAtOnce) {
    Start({"/open", "abc", "TCP", "8000", kLanAddress});
    app_.OnTimer(kTimerBatchOpen);
    EXPECT_EQ(std::vector<std::string>{"①ポート番号が無効です(1-65535)：abc"}, ui_.messages);
    EXPECT_EQ(std::vector<int>{kExitBatchFailed}, ui_.exitCodes);
    EXPECT_TRUE(igd_->ActionRequests().empty());
}

// Any timer id other than a batch one returns false and leaves the timers and exit codes
// untouched.
TEST_F(BatchTest, OtherTimersAreNotBatchWork) {
    MainFields fields;
    EXPECT_FALSE(RunBatchTimer(ui_, fields, kTimerWatch));
    EXPECT_FALSE(RunBatchTimer(ui_, fields, kTimerFirstRun));
    EXPECT_TRUE(ui_.stoppedTimers.empty());
    EXPECT_TRUE(ui_.exitCodes.empty());
}

}  // namespace
