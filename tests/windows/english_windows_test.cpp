// The windows in English on the offscreen platform: every caption is shown
// whole (each button's and label's size hint fits its geometry), so that the
// longer English texts are never cut.
#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <algorithm>

#include "app/commands/port_map_list.h"
#include "app/commands/router_info.h"
#include "app/windows/about_dialog.h"
#include "app/windows/device_search_dialog.h"
#include "app/windows/main_controls.h"
#include "app/windows/main_dialog.h"
#include "app/windows/port_map_dialog.h"
#include "app/windows/router_info_dialog.h"
#include "foundation/text_catalogue.h"
#include "tests/windows/window_test_base.h"

namespace {

QString Caption(QWidget* control) {
    if (auto* button = qobject_cast<QAbstractButton*>(control)) return button->text();
    if (auto* label = qobject_cast<QLabel*>(control)) return label->text();
    return QString();
}

// Every visible button and label of window is at least as large as its size
// hint, and shows no Japanese beyond the button numbers and marks. A button
// given its caption's width on purpose (the small "&?" and "Copy", below
// Qt's 80 pixels) needs that width. Returns the number of controls checked.
int ExpectCaptionsFit(QWidget* window) {
    window->show();
    QApplication::processEvents();
    int checked = 0;
    for (QWidget* control : window->findChildren<QWidget*>()) {
        QString caption = Caption(control);
        if (!control->isVisible() || caption.isEmpty()) continue;
        auto* label = qobject_cast<QLabel*>(control);
        if (label != nullptr && label->wordWrap()) continue;
        ++checked;
        QSize hint = control->sizeHint();
        int needed = hint.width();
        if (control->minimumWidth() > 0) needed = std::min(needed, control->minimumWidth());
        EXPECT_GE(control->width(), needed) << caption.toStdString();
        EXPECT_GE(control->height(), hint.height()) << caption.toStdString();
        for (QChar c : caption) {
            EXPECT_FALSE(c.script() == QChar::Script_Hiragana ||
                         c.script() == QChar::Script_Katakana || c.script() == QChar::Script_Han)
                << caption.toStdString();
        }
    }
    return checked;
}

class EnglishWindowsTest : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        SetLanguage(Language::kEnglish);
    }
    void TearDown() override {
        ResetLanguageForTests();
        WindowTest::TearDown();
    }
};

TEST_F(EnglishWindowsTest, MainWindowShowsEveryCaptionWhole) {
    CSluiceDlg window(&console_);
    EXPECT_GT(ExpectCaptionsFit(&window), 20);
    auto* open = window.findChild<QAbstractButton*>(ControlName(1005));
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->text(), QString::fromUtf8(u8"⑩Open port[&a]"));
}

TEST_F(EnglishWindowsTest, RouterInformationWindowShowsEveryCaptionWhole) {
    RouterInfo logic("192.168.0.5");
    CRouterInfoDlg dialog(logic, console_, nullptr);
    EXPECT_GE(ExpectCaptionsFit(&dialog), 2);
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8(u8"Router information"));
}

TEST_F(EnglishWindowsTest, PortMapWindowShowsEveryCaptionAndHeadingWhole) {
    CSluiceDlg main(&console_);
    PortMapList list(main.Ui());
    CPortMapDlg dialog(list, &main);
    EXPECT_GE(ExpectCaptionsFit(&dialog), 2);
    QTreeWidget* view = dialog.findChild<QTreeWidget*>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->headerItem()->text(kColumnDescription), QString::fromUtf8(u8"Description"));
    QFontMetrics metrics(view->header()->font());
    for (int column : {kColumnMapping, kColumnDescription, kColumnLease}) {
        QString heading = view->headerItem()->text(column);
        EXPECT_GE(view->columnWidth(column), metrics.horizontalAdvance(heading))
            << heading.toStdString();
    }
}

TEST_F(EnglishWindowsTest, DeviceSearchAndAboutWindowsShowEveryCaptionWhole) {
    CDeviceSearchDlg search("listing", nullptr);
    ExpectCaptionsFit(&search);
    EXPECT_EQ(search.windowTitle(), QString::fromUtf8(u8"Device search"));
    CAboutDlg about(nullptr);
    ExpectCaptionsFit(&about);
    EXPECT_EQ(about.windowTitle(), QString::fromUtf8(u8"About Sluice"));
}

}  // namespace
