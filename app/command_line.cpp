/*
 * Reads the program's arguments into the switch text, the main fields and the settings.
 * ApplyCommandLine first removes the --server option with TakeServerOption, then reads each
 * position that is present. Those positions are the lower-cased switch (which may also turn on the
 * debug flag), the WAN ports, the protocol, the LAN ports, the LAN address or address mode, and
 * the comment. ChooseRun and SwitchHas then work from glb_SwitchText alone, and IsBatchRun treats
 * any non-empty switch text as a batch run.
 */
#include "app/command_line.h"

#include "app/settings_keys.h"
#include "foundation/ip_protocol.h"
#include "foundation/mbs.h"
#include "foundation/settings.h"
#include "foundation/trace.h"

std::string glb_SwitchText;

namespace {

// Indexes into the arguments after --server has been removed: the switch is at 0 and the comment
// at 5.
enum Position { kSwitch = 0, kWanPorts, kProtocol, kLanPorts, kLanAddress, kComment };

// Position 5: an address mode word, or a fixed address.
void ApplyLanAddress(const std::string& value, MainFields& fields) {
    fields.lanIp = value;
    // Mode 0 means a fixed address, which is stored in the settings. The mode words leave the
    // stored fixed address unchanged, and "localhost" gives the same mode 1 as the first mode
    // word.
    int mode = 0;
    if (value == "localhost" || value == "自動1") {
        mode = 1;
    } else if (value == "自動2") {
        mode = 2;
    } else if (value == "自動3") {
        mode = 3;
    } else {
        glb_Settings.Set(key::kFixedAddress, value);
    }
    glb_Settings.SetInt(key::kAddressMode, mode);
    fields.addressMode = mode;
}

struct SwitchWord {
    const char* word;
    RunKind kind;
};

// In the order they are tested: "open" before the others, "closeall" before
// "close", the mapping list after them.
const SwitchWord kSwitchWords[] = {
    {"open", RunKind::kOpen}, {"closeall", RunKind::kCloseAll}, {"close", RunKind::kClose},
    {"list", RunKind::kList}, {"wizard", RunKind::kWizard},
};

constexpr char kServerOption[] = "--server";

// Takes "--server URL" or "--server=URL" out of args (after the switch), so
// that the positions are read as without it; a last "--server" without its
// URL gives "".
std::vector<std::string> TakeServerOption(const std::vector<std::string>& args,
                                          MainFields& fields) {
    std::vector<std::string> rest;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Index 0 is always kept as the switch, even if it starts with "--server". A prefix match
        // is tested as rfind at position 0.
        if (i == kSwitch || arg.rfind(kServerOption, 0) != 0) {
            rest.push_back(arg);
        } else if (arg == kServerOption) {
            fields.testServer = i + 1 < args.size() ? args[++i] : std::string();
        } else if (arg[sizeof kServerOption - 1] == '=') {
            fields.testServer = arg.substr(sizeof kServerOption);
        } else {
            rest.push_back(arg);
        }
    }
    return rest;
}

}  // namespace

bool SwitchHas(const char* word) {
    return MbsFind(glb_SwitchText.c_str(), word) != nullptr;
}

bool IsBatchRun() {
    return !glb_SwitchText.empty();
}

void SetProtocolFromText(const std::string& text, MainFields& fields) {
    std::optional<IpProtocol> read = ParseIpProtocol(text);
    // A recognised protocol is stored under its canonical name. Other text is stored as typed, so
    // ProtocolError can later name it in its message.
    glb_Settings.Set(key::kProtocol, read ? std::string(IpProtocolName(*read)) : text);
    if (!read) {
        fields.protocol = kProtocolNone;
    } else {
        fields.protocol = *read == IpProtocol::kTcp ? kProtocolTcp : kProtocolUdp;
    }
}

void ApplyCommandLine(const std::vector<std::string>& given, MainFields& fields) {
    std::vector<std::string> args = TakeServerOption(given, fields);
    const size_t count = args.size();
    if (count > kSwitch) {
        glb_SwitchText = MbsLower(args[kSwitch]);
        // Like every switch word, "debug" may sit anywhere in the switch, as in "/open_debug".
        if (SwitchHas("debug")) glb_DebugFlag = 1;
    }
    if (count > kWanPorts) {
        fields.wanPort = args[kWanPorts];
        // The LAN ports default to the WAN ports; position 3 overwrites them when given.
        fields.lanPort = args[kWanPorts];
    }
    if (count > kProtocol) SetProtocolFromText(args[kProtocol], fields);
    if (count > kLanPorts) fields.lanPort = args[kLanPorts];
    if (count > kLanAddress) ApplyLanAddress(args[kLanAddress], fields);
    if (count > kComment) fields.comment = args[kComment];
}

RunKind ChooseRun(bool offerFirstRun) {
    if (SwitchHas("setup")) return RunKind::kSetup;
    if (SwitchHas("porttest")) return RunKind::kPortTest;
    if (SwitchHas("keep")) return RunKind::kKeep;
    // SetupTest 9 is tested after the three windowless words but before the switch words. When
    // offerFirstRun is set, "/open" therefore yields kFirstRun instead of kOpen.
    if (offerFirstRun && glb_Settings.GetInt(key::kSetupTest) == 9) return RunKind::kFirstRun;
    // The first match in table order wins. Because words are found as substrings, "closeall" must
    // be tested before "close" or "/closeall" would run a plain close.
    for (const SwitchWord& entry : kSwitchWords) {
        if (SwitchHas(entry.word)) return entry.kind;
    }
    return RunKind::kInteractive;
}

void ResetCommandLineForTests() {
    glb_SwitchText.clear();
}
