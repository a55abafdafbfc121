// The main window while a router command waits for a router that never
// answers (a silent socket on loopback): it is disabled, so a second click
// starts nothing and a close is ignored; the command's own end decides how
// the run ends.
#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "app/commands/port_commands.h"
#include "app/settings_keys.h"
#include "app/windows/main_controls.h"
#include "app/windows/main_dialog.h"
#include "app/windows/qt_pump.h"
#include "tests/upnp/trace_capture.h"
#include "tests/windows/silent_router.h"
#include "tests/windows/window_test_base.h"

namespace {

// The router buttons a user might press again while one command runs.
const int kRouterButtons[] = {kIdWanIpButton, kIdCopy, kIdOpen, kIdClose, kIdPortMap};

// What the pump does at its first call from inside the command under test.
struct FirstPump {
    // The window the hook acts on. SetUp sets it, and so does each pass of a loop. The hook does
    // nothing while it is null, as it is after TearDown clears g_first.
    CSluiceDlg* window = nullptr;
    // Makes the hook act once per arrangement. After the first pump call that finds the window
    // visible, later calls only pump events.
    bool done = false;
    // Starts true, so a test's EXPECT_FALSE on it passes only when the hook really ran and found
    // the window disabled.
    bool enabled = true;  // the window's state at that moment
    // kClick presses every router button in turn. kClose asks the window to close instead.
    enum class Act { kClick, kClose } act = Act::kClick;
};
FirstPump g_first;

// Installed as the pump hook, so it runs from inside the running command's wait. It performs the
// user action once, while the command is still in progress, then passes n to PumpQtEvents and
// returns that call's result.
int ActingPump(int n) {
    // The visibility check keeps the hook idle until the window has been shown, so the action
    // lands on a window the user could see.
    if (!g_first.done && g_first.window && g_first.window->isVisible()) {
        g_first.done = true;
        // Read before acting, so a test learns whether the window was already disabled when the
        // second action arrived.
        g_first.enabled = g_first.window->isEnabled();
        if (g_first.act == FirstPump::Act::kClose) {
            g_first.window->close();
        } else {
            // Real mouse clicks, as a user's presses, one for each button listed in
            // kRouterButtons.
            for (int id : kRouterButtons) {
                QTest::mouseClick(ButtonControl(g_first.window, id), Qt::LeftButton);
            }
        }
    }
    return PumpQtEvents(n);
}

// Counts matches of part in text. The search resumes one character past each match start, so
// overlapping matches count: "aaa" with "aa" gives 2. An empty part matches at every position plus
// the end, giving the text's size plus one.
int Count(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Each test gets a silent router on loopback and a fresh main window. g_first points at that
// window so ActingPump can reach it.
class BusyWindowTest : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        RegisterSettingDefaults();
        // Every test needs the router to accept and then stay silent, so the test stops here if it
        // can't start.
        ASSERT_TRUE(router_.Start());
        window_ = std::make_unique<CSluiceDlg>(&console_);
        g_first = FirstPump{window_.get()};
    }
    // The hook is removed and g_first cleared before the window is destroyed. This way no later
    // pump call can reach a deleted window through g_first.window.
    void TearDown() override {
        SetPumpHook(nullptr);
        g_first = FirstPump{};
        window_.reset();
        WindowTest::TearDown();
    }

    QAbstractButton* Button(int id) const { return ButtonControl(window_.get(), id); }

    // Fills the ① port, the LAN address and the TCP choice, so that a command button proceeds to
    // the router instead of being refused for an empty field.
    void FillRequest() {
        EditControl(window_.get(), kIdWanPort)->setText(QStringLiteral("8000"));
        EditControl(window_.get(), kIdLanIp)->setText(QStringLiteral("192.168.0.5"));
        Button(kIdTcp)->click();
    }

    SilentRouter router_;
    std::unique_ptr<CSluiceDlg> window_;
};

// Each pass starts a different command while the hook presses every router button. The checks that
// follow: the window was disabled when the hook clicked, it is enabled again afterwards, and the
// trace holds a single router search.
TEST_F(BusyWindowTest, SecondClickDuringACommandStartsNothing) {
    for (int first : {kIdWanIpButton, kIdCopy, kIdPortMap, kIdOpen}) {
        SCOPED_TRACE(first);
        // Reset on each pass, since the previous command leaves glb_IgdState at -1.
        glb_IgdState = 0;
        window_->show();
        FillRequest();
        // A fresh FirstPump on each pass lets the hook act again. Its act stays kClick.
        g_first = FirstPump{window_.get()};
        SetPumpHook(ActingPump);
        TraceCapture trace;

        QTest::mouseClick(Button(first), Qt::LeftButton);

        // Removed before the checks, so no pump call made while asserting triggers the hook.
        SetPumpHook(nullptr);
        EXPECT_TRUE(g_first.done);
        EXPECT_FALSE(g_first.enabled);
        // Counted over the whole captured trace. A button click that started a nested command
        // would add a second occurrence.
        EXPECT_EQ(1, Count(trace.Text(), " UPnpInit() S■")) << "one router search, not nested";
        EXPECT_TRUE(window_->isEnabled());
        EXPECT_EQ(-1, glb_IgdState);
    }
}

// In a batch run, Start receives a command line and QApplication::exec runs until the command
// ends. The hook's close, made while the window is disabled, must leave the exit code that the
// command itself sets.
TEST_F(BusyWindowTest, CloseDuringABatchRunLeavesItsExitCodeToTheCommand) {
    window_->Start({"/open", "8000", "TCP"});
    window_->show();
    g_first.act = FirstPump::Act::kClose;
    SetPumpHook(ActingPump);

    EXPECT_EQ(kExitBatchFailed, QApplication::exec());
    EXPECT_TRUE(g_first.done);
    EXPECT_FALSE(g_first.enabled);
    EXPECT_EQ(kExitBatchFailed, window_->Ui().ExitCode());
}

// In an interactive run, a close that arrives during the command keeps the window shown and
// requests no exit. A close after the command hides the window and ends with code 0.
TEST_F(BusyWindowTest, CloseDuringAnInteractiveCommandIsIgnored) {
    window_->show();
    FillRequest();
    g_first.act = FirstPump::Act::kClose;
    SetPumpHook(ActingPump);

    Button(kIdOpen)->click();

    EXPECT_TRUE(g_first.done);
    EXPECT_TRUE(window_->isVisible());
    EXPECT_FALSE(window_->Ui().ExitRequested());
    window_->close();
    EXPECT_FALSE(window_->isVisible());
    EXPECT_TRUE(window_->Ui().ExitRequested());
    EXPECT_EQ(0, window_->Ui().ExitCode());
}

}  // namespace
