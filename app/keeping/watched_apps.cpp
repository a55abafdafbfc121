#include "app/keeping/watched_apps.h"

#include <string>
#include <vector>

#include "app/app_ui.h"
#include "app/ipv6_setting.h"
#include "app/keeping/event_lines.h"
#include "app/keeping/keeping.h"
#include "app/lan_address.h"
#include "portmap/pinhole_openings.h"
#include "app/commands/port_commands.h"
#include "app/commands/router_command.h"
#include "app/commands/router_protocol.h"
#include "app/settings_keys.h"
#include "app/sluice_app.h"
#include "app/startup.h"
#include "defs/definition_file.h"
#include "defs/watch_table.h"
#include "foundation/mbs.h"
#include "foundation/port_list.h"
#include "foundation/pump.h"
#include "foundation/settings.h"
#include "foundation/sysinfo.h"
#include "foundation/text_catalogue.h"
#include "foundation/trace.h"
#include "keep/keep_texts.h"
#include "platform/programs.h"
#include "platform/system.h"
#include "platform/termination.h"
#include "platform/window_list.h"
#include "upnp/port_mapping.h"

bool glb_WatchStop = false;

namespace {

constexpr int kWaitAfterLaunchMs = 3000;
constexpr int kPauseBetweenTriesMs = 1000;
constexpr int kExitWatchDone = 0;
constexpr long kLastOpenedPort = 65534;

// Where a watched port stands once its program is gone.
enum class Closing { kNone, kPending, kClosed, kLeftOpen };

struct SlotProgress {
    Closing closing = Closing::kNone;
    int tries = 0;
    bool opened = false;            // the keeping engine holds the slot's mapping
    portmap::MappingId id = 0;      // that mapping
    bool openedIpv6 = false;        // the IPv6 engine holds the slot's pinhole
    portmap::MappingId idIpv6 = 0;  // that pinhole
    int group = 0;                  // the process group of the program this run started
};

SlotProgress g_progress[kWatchSlots];
bool g_started = false;
bool g_ipv6Started = false;  // the IPv6 family was started, or left out

bool MessagesOff() {
    return glb_Settings.GetInt(key::kMessageOff) != 0;
}

// Whether an entry's port is asked for: a port up to kLastOpenedPort, or a
// text that is no port at all, whose open then fails and says so. An empty
// port opens nothing.
bool OpensPort(const std::string& port) {
    std::optional<int> number = ReadPort(port);
    return number ? *number <= kLastOpenedPort : !port.empty();
}

// Closes one family's mapping of a slot; true when it is gone or was never
// opened.
bool CloseFamily(keep::KeepingEngine* engine, portmap::MappingId id, bool* opened) {
    if (*opened && engine != nullptr && !engine->Close(id)) return false;
    *opened = false;
    return true;
}

// One try at closing the slot's port, for each family. A port that was
// never opened has nothing to close, and is never reported as left open.
void TryClose(int slot) {
    const WatchEntry& entry = glb_WatchTable.entries[slot];
    SlotProgress& progress = g_progress[slot];
    keep::KeepingEngine* ipv4 = Keeping() ? &Keeper() : nullptr;
    bool closed = CloseFamily(ipv4, progress.id, &progress.opened);
    closed = CloseFamily(Ipv6Keeper(), progress.idIpv6, &progress.openedIpv6) && closed;
    if (closed) {
        progress.closing = Closing::kClosed;
        return;
    }
    ++progress.tries;
    Trace("WatchClose() failed", entry.port + "/" + entry.protocol, progress.tries);
    if (progress.tries >= kCloseTries) progress.closing = Closing::kLeftOpen;
}

bool AnyPending() {
    for (const SlotProgress& progress : g_progress) {
        if (progress.closing == Closing::kPending) return true;
    }
    return false;
}

// "25565/TCP,[2001:db8::2]:25565/TCP" for the ports left open; "" when
// there are none.
std::string PortsLeftOpen() {
    std::string ports;
    for (int i = 0; i < kWatchSlots; ++i) {
        const SlotProgress& progress = g_progress[i];
        if (progress.closing != Closing::kLeftOpen) continue;
        const WatchEntry& entry = glb_WatchTable.entries[i];
        std::string port = entry.port + "/" + entry.protocol;
        if (progress.opened) ports += (ports.empty() ? "" : ",") + port;
        if (progress.openedIpv6)
            ports += (ports.empty() ? "[" : ",[") + KeptIpv6Address() + "]:" + port;
    }
    return ports;
}

// Ends the process: 0 when every watched port is closed; otherwise the ports
// left open are named (even with MessageOff: they are what the user must see
// to) and the code is 2. The keeping ends with the watch.
void EndWatch(AppUi& ui) {
    std::string leftOpen = PortsLeftOpen();
    std::string leftByKeeping = StopKeeping(ui);
    if (!leftByKeeping.empty()) leftOpen += (leftOpen.empty() ? "" : ",") + leftByKeeping;
    if (leftOpen.empty()) {
        ui.ExitProcess(kExitWatchDone);
        return;
    }
    ui.ShowMessage(Tr("ルーターのポートを閉じられませんでした(Port=") + leftOpen + ")");
    ui.ExitProcess(kExitBatchFailed);
}

// Starts the program; its process group, or 0 when it could not be started.
int Launch(const std::string& program, const std::string& startFolder, AppUi& ui) {
    std::string command = program[0] == '/' ? program : startFolder + "/" + program;
    std::string folder = command;
    MbsCutLast(folder, "/");
    if (folder.empty()) folder = "/";
    platform::ChangeFolder(folder);
    int group = 0;
    if (platform::StartProgram(command, folder, &group)) {
        WriteEventLine(Tr("サーバーアプリケーションを起動しました") + ("(" + command + ")"));
        return group;
    }
    Trace("StartProgram() failed", command);
    if (!MessagesOff())
        ui.ShowMessage(Tr("サーバーアプリケーションを起動できませんでした(") + command + ")");
    return 0;
}

// A program this run started runs while any process of its group lives, so
// one that renamed itself or handed over to another program is still found;
// any other is found by its window or its process command line.
bool ProgramAlive(int slot, const std::vector<platform::WindowInfo>& windows) {
    int group = g_progress[slot].group;
    if (group > 0) return platform::ProgramGroupAlive(group);
    return WindowPresentIn(glb_WatchTable.entries[slot].title.c_str(), windows) != 0;
}

// The gone programs' titles are emptied and their ports set to close; the
// ones still running are counted.
int CountAlive() {
    platform::ReapPrograms();
    std::vector<platform::WindowInfo> windows = platform::ListWindows();
    int alive = 0;
    std::string reported;
    for (int i = 0; i < kWatchSlots; ++i) {
        WatchEntry& entry = glb_WatchTable.entries[i];
        if (entry.title.empty()) continue;
        if (ProgramAlive(i, windows)) {
            ++alive;
            continue;
        }
        if (entry.title != reported)
            WriteEventLine(Tr("サーバーアプリケーションが終了しました") +
                           ("(" + entry.title + ")"));
        reported = entry.title;
        entry.title.clear();
        g_progress[i].closing = Closing::kPending;
    }
    return alive;
}

// With 設定/IPv6 on, the first port opened starts keeping IPv6 too: an
// invalid setting, a family the line or the router does not offer, or a
// failure is said once, and the watch goes on with IPv4.
void StartIpv6Once(AppUi& ui) {
    if (g_ipv6Started) return;
    g_ipv6Started = true;
    Ipv6Setting setting = ReadIpv6Setting(true);
    if (setting == Ipv6Setting::kInvalid) ui.ShowMessage(Ipv6SettingInvalid());
    if (setting != Ipv6Setting::kOn) return;
    portmap::Ipv6Report start = StartIpv6Keeping();
    if (start.outcome == portmap::FamilyOutcome::kNotOffered) WriteEventLine(start.text);
    if (start.outcome == portmap::FamilyOutcome::kFailed && !MessagesOff()) ui.ShowMessage(start.text);
}

// While IPv6 is kept, the slot's port is also opened for this computer's
// global IPv6 address; a failure is said unless the failure messages are off.
// A gateway that offers no IPv6 is said once, as at the start.
void OpenSlotIpv6(AppUi& ui, int slot, const portmap::MappingRequest& request) {
    if (Ipv6Keeper() == nullptr) return;
    portmap::MapResult first;
    g_progress[slot].idIpv6 = OpenIpv6(request, &first);
    g_progress[slot].openedIpv6 = first.status == portmap::MapStatus::kOk;
    if (first.status == portmap::MapStatus::kNotOffered) {
        WriteEventLine(StartIpv6Keeping().text);
        return;
    }
    if (!g_progress[slot].openedIpv6 && !MessagesOff())
        ui.ShowMessage("IPv6: " + keep::OpenFailedText(request, first));
}

// Opens the slot's port to this computer through the keeping engine, which
// renews, checks and re-adds it from then on. A failure is said, unless the
// failure messages are off.
void OpenSlot(AppUi& ui, int slot, const MainFields& fields) {
    const WatchEntry& entry = glb_WatchTable.entries[slot];
    std::vector<PortPair> pairs =
        ExpandPortLists(entry.port, entry.protocol, entry.port, fields.comment);
    std::string refusal = LanAddressProblem(fields.lanIp);
    {
        RouterCommandScope running(ui);
        // An entry that is no port ("80x") expands to port 0: nothing to open.
        if (refusal.empty() && portmap::KeepingWayReady(ChosenRouterProtocol()) && !pairs.empty() && pairs[0].wanPort >= 1) {
            if (!Keeping()) StartKeeping(ui, fields.addressMode);
            StartIpv6Once(ui);
            portmap::MappingRequest request;
            request.protocol = entry.protocol;
            request.externalPort = static_cast<int>(pairs[0].wanPort);
            request.lanPort = static_cast<int>(pairs[0].lanPort);
            request.lanAddress = fields.lanIp;
            request.description = pairs[0].description;
            portmap::MapResult first;
            g_progress[slot].id = Keeper().Open(request, fields.addressMode != 0, &first);
            g_progress[slot].opened = first.status == portmap::MapStatus::kOk;
            OpenSlotIpv6(ui, slot, request);
        }
    }
    if (!g_progress[slot].opened && !MessagesOff()) {
        ui.ShowMessage(JoinTexts(Tr("ルーターのポート開放に失敗しました"),
                                 "(Port=" + entry.port + "/" + entry.protocol + ")") +
                       (refusal.empty() ? "" : "\r\n" + refusal));
    }
}

// A shutdown request that came while the start-up showed a message: the
// shutdown handling has run (in a window's message box) or runs now (on the
// console, where the request waits as a flag), and the start-up goes no
// further.
bool ShutdownRequested(AppUi& ui) {
    if (glb_WatchStop) return true;
    if (!platform::TakeTerminationRequest()) return false;
    EndSessionHandling(ui);
    return true;
}

}  // namespace

bool FindWatchedPrograms() {
    return CheckDef() == 0 && glb_WatchTable.count > 0;
}

void OpenAndLaunchWatched(AppUi& ui, MainFields& fields) {
    g_started = true;
    std::string previous;
    int previousGroup = 0;
    std::string startFolder = platform::CurrentFolder();
    MbsCutSuffix(startFolder, "/");
    for (int i = 0; i < kWatchSlots; ++i) {
        const WatchEntry& entry = glb_WatchTable.entries[i];
        if (entry.program.empty()) continue;
        if (ShutdownRequested(ui)) return;
        // A record without a title could never be found running: its port is
        // closed at the first tick instead of staying open for good.
        if (entry.title.empty()) g_progress[i].closing = Closing::kPending;
        fields.wanPort = entry.port;
        fields.lanPort = entry.port;
        if (OpensPort(entry.port)) OpenSlot(ui, i, fields);
        if (ShutdownRequested(ui)) return;
        if (entry.program != previous) previousGroup = Launch(entry.program, startFolder, ui);
        g_progress[i].group = previousGroup;
        previous = entry.program;
    }
    if (ShutdownRequested(ui)) return;
    ui.ShowFields(fields);
    ui.HideMainWindow();
    PumpSleep(kWaitAfterLaunchMs);
    if (glb_WatchStop) return;
    ui.StartTimer(kTimerWatch, kWatchFirstTickMs);
}

bool WatchStarted() {
    return g_started;
}

void WatchTick(AppUi& ui) {
    ui.HideMainWindow();
    ui.StopTimer(kTimerWatch);
    if (glb_WatchStop) return;
    int alive = CountAlive();
    for (int i = 0; i < kWatchSlots && !glb_WatchStop; ++i) {
        if (g_progress[i].closing == Closing::kPending) TryClose(i);
    }
    if (glb_WatchStop) return;
    if (alive > 0) {
        ui.StartTimer(kTimerWatch, kWatchTickMs);
    } else if (AnyPending()) {
        ui.StartTimer(kTimerWatch, kWatchRetryMs);
    } else {
        EndWatch(ui);
    }
}

void EndSessionHandling(AppUi& ui) {
    Trace("OnQueryEndSession() S");
    if (glb_WatchTable.count > 0 && !glb_WatchStop) {
        glb_WatchStop = true;
        std::string savedMode = glb_Settings.Get(key::kTransportMode);
        if (glb_SystemProxyFlag != 0) glb_Settings.Set(key::kTransportMode, "3");
        for (int i = 0; i < kWatchSlots; ++i) {
            WatchEntry& entry = glb_WatchTable.entries[i];
            if (!entry.title.empty() || g_progress[i].opened)
                g_progress[i].closing = Closing::kPending;
            entry.title.clear();
            while (g_progress[i].closing == Closing::kPending) {
                TryClose(i);
                if (g_progress[i].closing == Closing::kPending) PumpSleep(kPauseBetweenTriesMs);
            }
        }
        if (glb_SystemProxyFlag != 0) glb_Settings.Set(key::kTransportMode, savedMode);
    }
    Trace("OnQueryEndSession() Exit");
    EndWatch(ui);
}

void ResetWatchForTests() {
    glb_WatchStop = false;
    g_started = false;
    g_ipv6Started = false;
    for (SlotProgress& progress : g_progress) progress = SlotProgress();
    platform::ResetProgramsForTests();
}
