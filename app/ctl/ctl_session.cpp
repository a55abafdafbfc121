#include "app/ctl/ctl_session.h"

#include "app/lan_address.h"
#include "app/pinhole_commands.h"
#include "app/port_commands.h"
#include "app/port_test_command.h"
#include "app/router_protocol.h"
#include "app/settings_keys.h"
#include "foundation/environment.h"
#include "foundation/settings.h"
#include "foundation/text_catalogue.h"
#include "platform/system.h"
#include "platform/xmlhttp.h"
#include "portmap/opening_store.h"
#include "porttest/probe_server_list.h"
#include "upnp/igd_session.h"

namespace {

// The program whose files sluicectl shares; it lies in the same folder.
constexpr char kSluiceName[] = "sluice";

std::string ProgramFolder() {
    std::string path = platform::ProgramPath();
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

}  // namespace

void LoadSluiceFiles() {
    // The HTTP library loads while the files are read and the router searched.
    platform::WarmUpXmlHttp();
    glb_Environment.Clear();
    BuildEnvironment((ProgramFolder() + kSluiceName).c_str(), glb_Environment);
    RegisterSettingDefaults();
    LoadIni(SharedEnvironment().GetEnum(kSettingsFileEntry), glb_Settings, 0);
    LoadTestServerList();
}

bool FindRouter(CtlStreams& streams) {
    UPnpInit(RouterPace::kEvents);
    if (glb_IgdState == 1) return true;
    std::string reason = Tr(kRouterNotFound);
    Complain(streams, reason + glb_IgdMessage);
    return false;
}

bool FindForwarding(CtlStreams& streams, portmap::Forwarder& forwarder) {
    const portmap::WayFound& found = forwarder.Find(RouterPace::kEvents);
    if (found.way != portmap::Way::kNone) return true;
    Complain(streams, std::string(Tr(kRouterNotFound)) + found.text);
    return false;
}

portmap::Forwarder MakeForwarder() {
    return portmap::Forwarder(ChosenRouterProtocol(), portmap::KeptOpeningsPath());
}

std::string TargetAddress(const std::optional<LanTarget>& target) {
    if (target && target->mode < 0) return target->address;
    if (target) glb_Settings.SetInt(key::kAddressMode, target->mode);
    return ChooseLanAddress(std::string());
}

void Complain(CtlStreams& streams, const std::string& text) {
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
