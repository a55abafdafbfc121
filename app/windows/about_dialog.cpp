/*
 * Builds the version window: the program icon beside the version text, above a single OK button
 * that accepts the dialog. The icon comes from the current style's standard icon set, so its look
 * follows the style and not a file of its own.
 */
#include "app/windows/about_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

#include "app/windows/dialog_units.h"
#include "app/windows/main_controls.h"
#include "app/windows/qt_text.h"
#include "foundation/build_settings.h"
#include "foundation/text_catalogue.h"

namespace {

const char* const kAboutTitle = TrKey("Sluiceのﾊﾞｰｼﾞｮﾝ情報");
// Adjacent literals join at compile time, so SLUICE_VERSION must expand to a string literal for
// this to build.
const char kVersionText[] = "sluice Version " SLUICE_VERSION;
constexpr int kIdVersion = 1012;
constexpr int kIconSize = 32;

}  // namespace

// The main window shows the same icon in its title bar, so both windows take it from here.
QIcon ProgramIcon() {
    return QApplication::style()->standardIcon(QStyle::SP_DriveNetIcon);
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(ToQString(Tr(kAboutTitle)));
    setFont(DialogFont());
    auto* icon = new QLabel(this);
    icon->setPixmap(ProgramIcon().pixmap(kIconSize, kIconSize));
    auto* version = new QLabel(ToQString(kVersionText), this);
    version->setObjectName(ControlName(kIdVersion));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* row = new QHBoxLayout;
    row->addWidget(icon);
    row->addWidget(version, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
}
