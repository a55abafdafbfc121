// Not a test: takes the README's pictures of the real windows against the lab
// router, in the language the environment chooses (SLUICE_LANG), and saves
// them as main-window-<lang>.png, portmap-window-<lang>.png and
// router-info-window-<lang>.png in $SLUICE_PICTURES. scripts/screenshots.sh
// runs it under Xvfb for both languages.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPixmap>
#include <memory>
#include <string>

#include "app/windows/main_controls.h"
#include "app/windows/main_dialog.h"
#include "app/windows/qt_pump.h"
#include "foundation/text_catalogue.h"
#include "tests/support/lab_router.h"
#include "tests/support/routed_lab.h"
#include "tests/windows/modal_watch.h"
#include "tests/windows/window_test_base.h"

namespace {

class WindowPictures : public WindowTest {
  protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "window_pictures";
        static char* argv[] = {name, nullptr};
        static QApplication application(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
    }
    void SetUp() override {
        folder_ = qEnvironmentVariable("SLUICE_PICTURES");
        if (folder_.isEmpty()) GTEST_SKIP() << "SLUICE_PICTURES names no folder";
        WindowTest::SetUp();
        ResetAdapterScanForTests();
        SetPumpHook(PumpQtEvents);
        ASSERT_TRUE(lab::EnterRoutedLab());
        scratch_.Write("sluice.ini", "[設定]\r\nIP取得=3\r\n");
    }
    void TearDown() override {
        if (folder_.isEmpty()) return;
        EXPECT_TRUE(lab::LeaveRoutedLab());
        WindowTest::TearDown();
    }
    void Save(QWidget* window, const char* name) {
        const char* language = CurrentLanguage() == Language::kJapanese ? "ja" : "en";
        QString path = folder_ + QString::asprintf("/%s-%s.png", name, language);
        EXPECT_TRUE(window->grab().save(path)) << path.toStdString();
    }
    QString folder_;
};

TEST_F(WindowPictures, MainPortMapAndRouterInformationWindows) {
    CSluiceDlg window(&console_);
    window.Start({});
    window.show();
    EditControl(&window, kIdWanPort)->setText(QStringLiteral("8000-8001"));
    ButtonControl(&window, kIdOpen)->click();
    QApplication::processEvents();
    Save(&window, "main-window");

    OnNextModal([this](QWidget* modal) {
        Save(modal, "portmap-window");
        modal->close();
    });
    ButtonControl(&window, kIdPortMap)->click();
    OnNextModal([this](QWidget* modal) {
        Save(modal, "router-info-window");
        modal->close();
    });
    ButtonControl(&window, kIdRouterInfo)->click();
    ButtonControl(&window, kIdClose)->click();
}

}  // namespace
