/*
 * Shows a device search listing read-only in a fixed-pitch font, with a wrapped note below it. The
 * size is given in dialog units measured against that font, so the window scales with the font.
 */
#include "app/windows/device_search_dialog.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "app/commands/diagnosis_commands.h"
#include "app/windows/dialog_units.h"
#include "app/windows/main_controls.h"
#include "app/windows/qt_text.h"
#include "foundation/text_catalogue.h"

namespace {

const char* const kTitle = TrKey("機器検索");
constexpr int kFontPoints = 10;
constexpr int kIdListing = 1025;
constexpr int kWidthUnits = 260;
constexpr int kHeightUnits = 200;

}  // namespace

CDeviceSearchDlg::CDeviceSearchDlg(const std::string& listing, QWidget* parent) : QDialog(parent) {
    setWindowTitle(ToQString(Tr(kTitle)));
    setFont(FixedPitchFont(kFontPoints));
    auto* view = new QPlainTextEdit(ToDisplayText(listing), this);
    view->setObjectName(ControlName(kIdListing));
    view->setReadOnly(true);
    auto* note = new QLabel(ToQString(Tr(kDeviceSearchNote)), this);
    note->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(view);
    layout->addWidget(note);
    // This must come after setFont: the units are measured against font(), and calling it earlier
    // would size the window by the inherited font.
    resize(DialogUnitsToPixels(font(), kWidthUnits, kHeightUnits));
}
