// A request to end the process (a signal or the session's end) reaches the
// shutdown handling on the main loop, and waits while a router command's
// wait dispatches events.
#include "app/windows/end_session.h"

#include <QTest>
#include <QTimer>
#include <memory>

#include "app/windows/main_dialog.h"
#include "app/windows/qt_pump.h"
#include "platform/termination.h"
#include "tests/windows/window_test_base.h"

namespace {

class EndSessionTest : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        window_ = std::make_unique<CSluiceDlg>(&console_);
        watch_ = std::make_unique<EndSessionWatch>(*window_);
    }
    void TearDown() override {
        watch_.reset();
        window_.reset();
        WindowTest::TearDown();
    }

    std::unique_ptr<CSluiceDlg> window_;
    std::unique_ptr<EndSessionWatch> watch_;
};

// The longest wait for the main loop to act on a request.
constexpr int kWaitMs = 30000;

TEST_F(EndSessionTest, RequestEndsTheProcessFromTheMainLoop) {
    platform::RequestTermination();
    ASSERT_TRUE(QTest::qWaitFor([this] { return window_->Ui().ExitRequested(); }, kWaitMs));
    EXPECT_EQ(0, window_->Ui().ExitCode());
}

// The command's wait lasts until a timer armed after the request has fired
// inside it: the watch, which looks more often than that, has looked inside
// the wait too, and let the request be.
TEST_F(EndSessionTest, RequestWaitsWhileACommandWaits) {
    SetPumpHook(PumpQtEvents);
    platform::RequestTermination();
    bool watchHadItsTurn = false;
    QTimer::singleShot(1000, [&watchHadItsTurn] { watchHadItsTurn = true; });
    ASSERT_TRUE(PumpSleepFor(kWaitMs, [&watchHadItsTurn](int ms) {
        if (!watchHadItsTurn) QTest::qSleep(ms);  // span: the command's own wait
        return watchHadItsTurn;
    }));
    EXPECT_FALSE(window_->Ui().ExitRequested());
    EXPECT_TRUE(QTest::qWaitFor([this] { return window_->Ui().ExitRequested(); }, kWaitMs));
}

}  // namespace
