/*
 * Implements SluiceApp, which turns the program's arguments into a run kind and then serves the
 * main window's button, timer and session-end events. Startup lets PrepareMainWindow load
 * settings, apply the command line and choose the address, then either asks the process to end
 * (setup, wizard), arms one batch timer that OnTimer later dispatches, or shows the fields and may
 * start watching server programs. Most button handlers forward ui_ and fields_ to a command
 * function; the radio, check and combo handlers write the chosen value into glb_Settings, which
 * OnCloseWindow saves to the settings file.
 */
#include "app/sluice_app.h"

#include <iostream>

#include "app/batch_timers.h"
#include "app/commands/diagnosis_commands.h"
#include "app/commands/home_page.h"
#include "app/keeping/keep_command.h"
#include "app/keeping/keeping.h"
#include "app/lan_address.h"
#include "app/commands/list_command.h"
#include "app/main_ui.h"
#include "app/commands/port_commands.h"
#include "app/commands/port_map_command.h"
#include "app/commands/port_test_command.h"
#include "app/commands/port_test_status.h"
#include "app/commands/router_command.h"
#include "app/commands/router_info_command.h"
#include "app/settings_keys.h"
#include "upnp/igd_session.h"
#include "app/setup_wizard.h"
#include "app/shortcuts.h"
#include "app/startup.h"
#include "app/keeping/watched_apps.h"
#include "defs/definition_file.h"
#include "foundation/build_settings.h"
#include "foundation/environment.h"
#include "foundation/settings.h"
#include "foundation/sysinfo.h"
#include "foundation/text_catalogue.h"
#include "net/router_http.h"
#include "platform/xmlhttp.h"

const char* const kPortHelpTitle = TrKey("Sluice - 「開放したいポート番号(1-65535)を指定します」");
const char* const kPortHelpText = TrKey(
    "【ポートの指定例／単一ポート NNNN】\r\n8000\r\n\r\n"
    "【ポートの指定例／範囲指定(ハイフン) NNNN-NNNN】\r\n8000-8005\r\n\r\n"
    "【ポートの指定例／個数指定(カンマ) NNNN,NNNN】\r\n8000,9000\r\n\r\n"
    "【ポートの指定例／その他(ハイフン、カンマ) NNNN-NNNN,NNNN,NNNN】\r\n"
    "10001-10005,20001,30001\r\n\r\n"
    "※10個以上は指定できません");

namespace {

// Gives the timer id of each kind that works from a timer; 0 tells Startup the kind has none, so
// it goes on to the wizard or interactive path.
int BatchTimer(RunKind kind) {
    switch (kind) {
        case RunKind::kOpen:
            return kTimerBatchOpen;
        case RunKind::kClose:
            return kTimerBatchClose;
        case RunKind::kCloseAll:
            return kTimerBatchCloseAll;
        case RunKind::kList:
            return kTimerBatchList;
        case RunKind::kPortTest:
            return kTimerPortTest;
        case RunKind::kKeep:
            return kTimerKeep;
        default:
            return 0;
    }
}

bool DefinitionFileKnown() {
    // An empty entry counts as unknown without touching the file system.
    const char* file = SharedEnvironment().GetEnum(kDefinitionFileEntry);
    return *file != '\0' && FileExists(file);
}

}  // namespace

SluiceApp::SluiceApp(AppUi& ui) : ui_(ui) {}

SluiceApp::~SluiceApp() {
    // The shared UI pointer is cleared only while it still names this object's UI, so a UI
    // registered since is left in place.
    if (glb_MainUi == &ui_) SetMainUi(nullptr);
}

RunKind SluiceApp::Startup(const std::vector<std::string>& args, bool offerFirstRun) {
    RunKind kind = PrepareMainWindow(ui_, fields_, args, offerFirstRun);
    // Kept so OnTimer and OnEndSession can tell a keep run from the rest later.
    runKind_ = kind;
    if (kind == RunKind::kSetup) {
        // A setup run writes the start launchers and asks to end; the kind is still returned since
        // the caller decides how the process stops.
        CreateStartShortcuts([this](const std::string& message) { ui_.ShowMessage(message); });
        ui_.ExitProcess(kExitSetupDone);
        return kind;
    }
    if (kind == RunKind::kFirstRun) {
        // The prompt is shown by OnTimer through FirstRunPrompt once kFirstRunDelayMs (1000 ms)
        // has passed.
        ui_.StartTimer(kTimerFirstRun, kFirstRunDelayMs);
        return kind;
    }
    ui_.SetStatusLine(PortTestStatusText(glb_WanIP, fields_.lanIp));
    // The list count is read from the arguments now, since OnTimer gets only the timer id.
    if (kind == RunKind::kList) listCount_ = ListCount(args);
    int timer = BatchTimer(kind);
    if (timer != 0) {
        // The router is asked when the timer fires; the HTTP library loads
        // meanwhile. A keeping run, which may last for weeks, leaves it out
        // and sends through the program's own client.
        if (kind == RunKind::kKeep) {
            SetRequestCarrier(RequestCarrier::kOwnClient);
        } else {
            platform::WarmUpXmlHttp();
        }
        // Every batch timer fires after kBatchTimerDelayMs (200 ms), where OnTimer runs the batch
        // work.
        ui_.StartTimer(timer, kBatchTimerDelayMs);
        return kind;
    }
    if (kind == RunKind::kWizard) {
        RunSetupWizard(ui_);
        ui_.ExitProcess(kExitSetupDone);
        return kind;
    }
    platform::WarmUpXmlHttp();
    glb_SwitchText.clear();
    // The check box starts from the stored setting, which OnShortcutCheck keeps in step.
    fields_.makeShortcuts = glb_Settings.GetInt(key::kShortcuts) != 0;
    ui_.ShowFields(fields_);
    // When the current folder's definition lists watched programs, their ports are opened, the
    // programs started and the window hidden.
    if (FindWatchedPrograms()) OpenAndLaunchWatched(ui_, fields_);
    return RunKind::kInteractive;
}

void SluiceApp::OnOpen() {
    OpenCommand(ui_, fields_);
}

void SluiceApp::OnClose() {
    CloseCommand(ui_, fields_);
}

void SluiceApp::OnPortMap() {
    PortMapCommand(ui_, fields_);
}

void SluiceApp::OnRadioTcp() {
    // The protocol is kept twice: as text in the settings, which launchers and the next start
    // read, and as a constant in the fields.
    glb_Settings.Set(key::kProtocol, "TCP");
    fields_.protocol = kProtocolTcp;
}

void SluiceApp::OnRadioUdp() {
    glb_Settings.Set(key::kProtocol, "UDP");
    fields_.protocol = kProtocolUdp;
}

void SluiceApp::OnShortcutCheck() {
    // Reading the fields first brings in the state the user just toggled.
    ui_.ReadFields(fields_);
    glb_Settings.SetInt(key::kShortcuts, fields_.makeShortcuts ? 1 : 0);
}

void SluiceApp::OnTransportMode() {
    ui_.ReadFields(fields_);
    glb_Settings.SetInt(key::kTransportMode, fields_.transportMode);
}

void SluiceApp::OnAddressMode() {
    ui_.ReadFields(fields_);
    glb_Settings.SetInt(key::kAddressMode, fields_.addressMode);
    // Mode 0 takes the LAN address now in the field as the fixed address.
    if (fields_.addressMode == 0) {
        glb_Settings.Set(key::kFixedAddress, fields_.lanIp);
        ui_.ShowMessage(Tr("固定値を設定しました"));
    }
    ChooseAddress();
    fields_.addressMode = glb_Settings.GetInt(key::kAddressMode);
    ui_.ShowFields(fields_);
}

void SluiceApp::OnPortHelp() {
    ui_.ShowMessage(Tr(kPortHelpText), Tr(kPortHelpTitle));
}

void SluiceApp::OnWanIp() {
    WanIpCommand(ui_, fields_);
}

void SluiceApp::OnCopy() {
    CopyCommand(ui_, fields_);
}

void SluiceApp::OnRouterPage() {
    RouterPageCommand(ui_);
}

void SluiceApp::OnDeviceSearch() {
    DeviceSearchCommand(ui_, fields_);
}

void SluiceApp::OnHomePage() {
    HomePageCommand(ui_, SLUICE_HOME_PAGE);
}

void SluiceApp::OnWizard() {
    RunSetupWizard(ui_);
}

void SluiceApp::OnRouterInfo() {
    RouterInfoCommand(ui_, fields_);
}

void SluiceApp::OnTimer(int id) {
    if (id == kTimerWatch) {
        WatchTick(ui_);
    } else if (id == kTimerBatchList) {
        RunListTimer(ui_, listCount_);
    } else if (id == kTimerFirstRun) {
        FirstRunPrompt(ui_, fields_);
    } else if (id == kTimerKeep && runKind_ == RunKind::kKeep) {
        KeepCommandTimer(ui_, fields_);
    } else if (id == kTimerKeep) {
        KeepingTick(ui_);
    } else if (id == kTimerPortTest) {
        // Stopped first so the port test runs once; its report goes to standard output.
        ui_.StopTimer(id);
        PortTestCommand(ui_, fields_, std::cout);
    } else {
        // The open, close and close-all batch timers land here.
        RunBatchTimer(ui_, fields_, id);
    }
}

void SluiceApp::OnEndSession() {
    // A keep run ends through the keeping code; every other run goes through the watch's end
    // handling, which closes watched ports and ends the process.
    if (runKind_ == RunKind::kKeep) {
        EndKeepRun(ui_);
        return;
    }
    EndSessionHandling(ui_);
}

bool SluiceApp::Watching() const {
    return WatchStarted();
}

bool SluiceApp::OnCloseWindow() {
    if (RouterCommandRunning()) return false;
    ui_.ReadFields(fields_);
    // Without a known definition file the window closes and nothing is saved.
    if (!DefinitionFileKnown()) return true;
    glb_Settings.Set(key::kPreviousPort, fields_.wanPort);
    glb_Settings.Set(key::kComment, fields_.comment);
    glb_Settings.Set(key::kDevice, fields_.device);
    // The three fields are stored first, then the whole settings table is written out.
    SaveIni(SharedEnvironment().GetEnum(kSettingsFileEntry), glb_Settings, 0);
    return true;
}

// Mode 3 asks the router, mode 1 looks up the computer's name.
void SluiceApp::ChooseAddress() {
    // The scope lasts for the address choice, which in mode 3 asks the router.
    RouterCommandScope running(ui_);
    fields_.lanIp = ChooseLanAddress(fields_.lanIp);
}
