#include "app/ctl/ctl_session.h"

#include "app/lan_address.h"
#include "portmap/pinhole_openings.h"
#include "app/commands/port_commands.h"
#include "app/commands/port_test_command.h"
#include "app/commands/router_protocol.h"
#include "app/settings_keys.h"
#include "foundation/environment.h"
#include "foundation/settings.h"
#include "foundation/text_catalogue.h"
#include "net/router_http.h"
#include "platform/adapters.h"
#include "platform/system.h"
#include "portmap/opening_store.h"
#include "portmap/way_finder.h"
#include "porttest/probe_server_list.h"

namespace {

// The program whose files sluicectl shares; it lies in the same folder.
constexpr char kSluiceName[] = "sluice";

std::string g_folderForTests;

std::string ProgramFolder() {
    if (!g_folderForTests.empty()) return g_folderForTests;
    std::string path = platform::ProgramPath();
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

}  // namespace

void SetSluiceFolderForTests(const std::string& folder) {
    g_folderForTests = folder;
}

std::string SluiceSettingsFile() {
    glb_Environment.Clear();
    BuildEnvironment((ProgramFolder() + kSluiceName).c_str(), glb_Environment);
    return SharedEnvironment().GetEnum(kSettingsFileEntry);
}

void LoadSluiceFiles() {
    // Every router request goes through the program's own HTTP client: a
    // script's run never loads the HTTP library unless its port test asks
    // the Internet.
    SetRequestCarrier(RequestCarrier::kOwnClient);
    std::string settings = SluiceSettingsFile();
    RegisterSettingDefaults();
    LoadIni(settings.c_str(), glb_Settings, 0);
    LoadTestServerList();
}

bool FindRouter(CtlStreams& streams) {
    // A router behind a carrier's NAT still lists, opens and closes where it
    // allows it; the cause it cannot be reached from outside is named.
    portmap::WayFound found = portmap::FindWay(portmap::WayChoice::kUpnpOnly, RouterPace::kEvents);
    if (found.way == portmap::Way::kNone) {
        Complain(streams, RouterNotFoundText() + found.text);
        return false;
    }
    if (!found.warning.empty()) Warn(streams, found.warning);
    return true;
}

bool FindForwarding(CtlStreams& streams, portmap::Forwarder& forwarder) {
    const portmap::WayFound& found = forwarder.Find(RouterPace::kEvents);
    if (found.way == portmap::Way::kNone) {
        Complain(streams, RouterNotFoundText() + found.text);
        return false;
    }
    if (!found.warning.empty()) Warn(streams, found.warning);
    return true;
}

portmap::Forwarder MakeForwarder() {
    return portmap::Forwarder(ChosenRouterProtocol(), portmap::KeptOpeningsPath());
}

std::string TargetAddress(const std::optional<LanTarget>& target, std::string* refusal) {
    std::string address;
    if (target && target->mode == kLanTargetFixed) {
        address = target->address;
    } else if (target && target->mode != kLanTargetTowardRouter) {
        glb_Settings.SetInt(key::kAddressMode, target->mode);
        address = ChooseLanAddress(std::string());
    } else {
        // A router that is a name, or a route that vanished since the
        // search, leaves the main window's choice.
        address = platform::LocalAddressToward(portmap::FoundRouterAddress());
        if (address.empty()) address = ChooseLanAddress(std::string());
    }
    *refusal = LanAddressProblem(address);
    return refusal->empty() ? address : std::string();
}

bool ChooseTargetAddress(const std::optional<LanTarget>& target, CtlStreams& streams,
                         std::string* address) {
    std::string refusal;
    *address = TargetAddress(target, &refusal);
    if (!refusal.empty()) Complain(streams, refusal);
    return refusal.empty();
}

void Complain(CtlStreams& streams, const std::string& text) {
    Warn(streams, text);
    streams.complaints.push_back(Utf8(text));
}

void Warn(CtlStreams& streams, const std::string& text) {
    streams.err << "sluicectl: " << Utf8(text) << "\n" << std::flush;
}

std::string Utf8(const std::string& cp932) {
    std::string lines = cp932;
    for (char& c : lines) {
        if (c == '\r') c = '\n';
    }
    std::string text = TerminalText(lines);
    // Blank lines of the CR LF texts collapse.
    std::string result;
    for (char c : text) {
        if (c == '\n' && (result.empty() || result.back() == '\n')) continue;
        result += c;
    }
    while (!result.empty() && result.back() == '\n') result.pop_back();
    return result;
}
