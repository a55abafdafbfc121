/*
 * The main window builds its controls and routes each button click and combo choice to a SluiceApp
 * handler. It also adds a right-click entry that opens the version window. ui_ stands between the
 * window and the logic, and messages go through boxes_ unless a MessageOutput is passed in. A
 * close request goes to the app first, and the app may refuse it.
 */
#include "app/windows/main_dialog.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>

#include "app/windows/about_dialog.h"
#include "app/windows/dialog_units.h"
#include "app/windows/main_controls.h"
#include "app/windows/qt_text.h"
#include "foundation/text_catalogue.h"

namespace {

const char* const kAboutEntry = TrKey("Sluice のﾊﾞｰｼﾞｮﾝ情報(&A)...");
constexpr int kIdAboutEntry = 16;
constexpr int kWidthUnits = 151;
constexpr int kHeightUnits = 255;
constexpr int kExitWindowClosed = 0;

}  // namespace

CSluiceDlg::CSluiceDlg(MessageOutput* messages)
    : boxes_(this), ui_(*this, messages ? *messages : boxes_), app_(ui_) {
    setWindowTitle(QStringLiteral("Sluice"));
    setWindowIcon(ProgramIcon());
    setFont(DialogFont());
    BuildMainControls(this);
    ConnectControls();
    AddAboutEntry();
    // Timers that the logic starts through ui_ call back into app_.OnTimer with their id.
    ui_.SetTimerHandler([this](int id) { app_.OnTimer(id); });
    resize(DialogUnitsToPixels(font(), kWidthUnits, kHeightUnits));
}

RunKind CSluiceDlg::Start(const std::vector<std::string>& args, bool offerFirstRun) {
    RunKind kind = app_.Startup(args, offerFirstRun);
    if (kind == RunKind::kInteractive) AttachMainTooltips(this);
    return kind;
}

void CSluiceDlg::reject() {
    // If app_ refuses, the window stays open. If no exit was requested yet, one is requested with
    // code 0, and that code then ends the event loop.
    if (!app_.OnCloseWindow()) return;
    if (!ui_.ExitRequested()) ui_.ExitProcess(kExitWindowClosed);
    QDialog::reject();
}

void CSluiceDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    PlaceBusyPanel(this);
}

void CSluiceDlg::ConnectControls() {
    struct Click {
        int id;
        void (SluiceApp::*handler)();
    };
    const Click clicks[] = {
        {kIdOpen, &SluiceApp::OnOpen},
        {kIdClose, &SluiceApp::OnClose},
        {kIdPortMap, &SluiceApp::OnPortMap},
        {kIdTcp, &SluiceApp::OnRadioTcp},
        {kIdUdp, &SluiceApp::OnRadioUdp},
        {kIdShortcut, &SluiceApp::OnShortcutCheck},
        {kIdPortHelp, &SluiceApp::OnPortHelp},
        {kIdWanIpButton, &SluiceApp::OnWanIp},
        {kIdCopy, &SluiceApp::OnCopy},
        {kIdRouterPage, &SluiceApp::OnRouterPage},
        {kIdDeviceSearch, &SluiceApp::OnDeviceSearch},
        {kIdHomePage, &SluiceApp::OnHomePage},
        {kIdWizard, &SluiceApp::OnWizard},
        {kIdRouterInfo, &SluiceApp::OnRouterInfo},
    };
    for (const Click& click : clicks) {
        // The member pointer is captured by value for each button; each id must name a button,
        // since ButtonControl returns null otherwise.
        connect(ButtonControl(this, click.id), &QAbstractButton::clicked, this,
                [this, handler = click.handler] { (app_.*handler)(); });
    }
    connect(ComboControl(this, kIdTransportMode), &QComboBox::activated, this,
            [this] { app_.OnTransportMode(); });
    connect(ComboControl(this, kIdAddressMode), &QComboBox::activated, this,
            [this] { app_.OnAddressMode(); });
}

void CSluiceDlg::AddAboutEntry() {
    auto* about = new QAction(ToQString(Tr(kAboutEntry)), this);
    about->setObjectName(ControlName(kIdAboutEntry));
    // A modal dialog on the stack, built, run and destroyed on each trigger.
    connect(about, &QAction::triggered, this, [this] { CAboutDlg(this).exec(); });
    addAction(about);
    // The window's actions become its right-click menu, which is where the version entry appears.
    setContextMenuPolicy(Qt::ActionsContextMenu);
}
