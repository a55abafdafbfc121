/*
 * Prints the router's port mappings for a list run and then ends a batch run. RunListTimer
 * prepares the window and calls ListCommand, which checks the count and collects kept PCP/NAT-PMP
 * mappings from the kept-openings file. When UPnP is not usable, it prints only those kept
 * mappings. Otherwise it reads up to count records with GetMappingEntries, formats each with
 * ListLine, and adds the kept pinhole lines, then the kept gateway lines. Every path ends through
 * EndBatchRun, directly or through Fail.
 */
#include "app/commands/list_command.h"

#include <ctime>

#include "app/app_ui.h"
#include "app/command_line.h"
#include "portmap/pinhole_openings.h"
#include "app/commands/port_commands.h"
#include "app/commands/router_protocol.h"
#include "app/settings_keys.h"
#include "app/sluice_app.h"
#include "foundation/settings.h"
#include "foundation/strlist.h"
#include "foundation/text_catalogue.h"
#include "foundation/trace.h"
#include "portmap/opening_store.h"
#include "upnp/igd_session.h"
#include "upnp/port_mapping.h"

namespace {

const char* const kCountInvalid = TrKey("一覧の件数は1から1000の数で指定してください");

// Positions of the fields in a mapping record, in the order a list line
// shows them.
enum RecordField {
    // Indexes into a record's tab-separated fields; field 0 is never printed.
    kExternalPort = 1,
    kProtocol = 2,
    kInternalPort = 3,
    kInternalClient = 4,
    kEnabled = 5,
    kDescription = 6,
    kLease = 7,
};
const RecordField kLineFields[] = {kExternalPort, kProtocol,    kInternalClient, kInternalPort,
                                   kEnabled,      kDescription, kLease};

// Bytes below 0x20 and DEL are never part of a CP932 double-byte character,
// so they can go one by one.
std::string WithoutControls(const char* text) {
    std::string clean;
    for (const char* p = text; *p; ++p) {
        unsigned char byte = static_cast<unsigned char>(*p);
        // Tab, CR and LF fall below 0x20, so a description holding a tab cannot push later columns
        // out of place.
        if (byte >= 0x20 && byte != 0x7F) clean.push_back(*p);
    }
    return clean;
}

const char* const kGatewayCannotList = TrKey(
    "PCP/NAT-PMPのゲートウェイはポートの一覧を返せません。"
    "Sluiceが開放して記録したマッピングだけを表示しました");

// The kept PCP/NAT-PMP mappings' lines, at most count of them.
std::string KeptLines(int count) {
    std::string text;
    // One time is taken for all lines, so every line's seconds left is measured from the same
    // moment.
    int64_t now = static_cast<int64_t>(std::time(nullptr));
    for (const portmap::KeptOpening& mapping : KeptGatewayMappings(count))
        text += KeptMappingLine(mapping, now);
    return text;
}

// Prints the kept mappings after the router's and says where they come from.
void WriteKept(AppUi& ui, const std::string& kept) {
    ui.WriteOutput(kept);
    // With messages off, the lines are still printed and only the note is dropped.
    if (glb_Settings.GetInt(key::kMessageOff) == 0) ui.ShowMessage(GatewayCannotListText());
}

// always=true shows the message even with messages off, as for a bad count or a pinhole error.
void Fail(AppUi& ui, const std::string& message, bool always) {
    if (always || glb_Settings.GetInt(key::kMessageOff) == 0) ui.ShowMessage(message);
    EndBatchRun(ui, false);
}

}  // namespace

int ListCount(const std::vector<std::string>& args) {
    // args[0] is the switch, so a missing second argument gives the default of 100.
    if (args.size() < 2) return kListDefaultCount;
    const std::string& text = args[1];
    if (text.empty()) return 0;
    long count = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        // Digits stop accumulating once the count exceeds 1000, so long input cannot overflow.
        // "99999" stops at 9999 and returns 1000, while "0", "" and "12a" all give 0.
        if (count <= kListMaxCount) count = count * 10 + (c - '0');
    }
    if (count > kListMaxCount) return kListMaxCount;
    return static_cast<int>(count);
}

std::string ListLine(const std::string& record) {
    StrList fields(record.c_str(), "\t");
    std::string line;
    for (RecordField field : kLineFields) {
        if (field != kLineFields[0]) line += '\t';
        line += WithoutControls(fields.GetAt(field));
    }
    return line + "\n";
}

std::vector<portmap::KeptOpening> KeptGatewayMappings(int count) {
    portmap::KeptOpenings kept;
    std::string error;
    std::vector<portmap::KeptOpening> mappings;
    // The loading error is discarded: an unreadable file simply gives no kept mappings.
    if (!portmap::GatewayMappingsUsable(ChosenRouterProtocol()) ||
        !portmap::LoadKeptOpenings(portmap::KeptOpeningsPath(), &kept, &error))
        return mappings;
    for (const portmap::KeptOpening& mapping : kept.records) {
        // Only PCP and NAT-PMP records count toward the limit; other ways are skipped.
        if (static_cast<int>(mappings.size()) >= count) break;
        if (mapping.way == portmap::OpeningWay::kPcp || mapping.way == portmap::OpeningWay::kNatPmp)
            mappings.push_back(mapping);
    }
    return mappings;
}

int64_t KeptSecondsLeft(const portmap::KeptOpening& mapping, int64_t now) {
    // Example: a lease of 3600 that lapses 5000 seconds from now is shown as 3600, and an expired
    // one as 0.
    int64_t left = mapping.Lapses() - now;
    if (left < 0) left = 0;
    if (left > mapping.lease) left = mapping.lease;
    return left;
}

std::string GatewayCannotListText() {
    return Tr(kGatewayCannotList);
}

std::string KeptMappingLine(const portmap::KeptOpening& mapping, int64_t now) {
    // The enabled column is always "1", and the description column carries the way's name.
    return std::to_string(mapping.externalPort) + "\t" + IpProtocolName(mapping.protocol) + "\t" +
           mapping.lanAddress + "\t" + std::to_string(mapping.lanPort) + "\t1\t" +
           portmap::OpeningWayName(mapping.way) + "\t" +
           std::to_string(KeptSecondsLeft(mapping, now)) + "\n";
}

void RunListTimer(AppUi& ui, int count) {
    ui.StopTimer(kTimerBatchList);
    if (SwitchHas("hide")) {
        ui.HideMainWindow();
    } else {
        ui.EnableMainWindow(false);
        ui.ShowBusyPanel("List....", "");
        ui.SetStatusLine("Port List....");
    }
    ListCommand(ui, count);
}

void ListCommand(AppUi& ui, int count) {
    Trace("ListCommand() S", "", count);
    // ListCount returns 0 for an unusable argument, so a bad count arrives here and always fails
    // with a message.
    if (count < 1) {
        Fail(ui, Tr(kCountInvalid), true);
        return;
    }
    std::string kept = KeptLines(count);
    if (!portmap::UpnpRouterUsable(ChosenRouterProtocol())) {
        // Without UPnP, the run succeeds when kept lines exist, or when the choice is PCP alone
        // (even with no lines); otherwise it fails with the router-missing text.
        if (!kept.empty() || ChosenRouterProtocol() == portmap::WayChoice::kPcpOnly) {
            WriteKept(ui, kept);
            EndBatchRun(ui, true);
            return;
        }
        Fail(ui, RouterMissingText(), false);
        return;
    }
    int read = GetMappingEntries(count);
    std::string text;
    // read can be below count when the router holds fewer mappings.
    for (int i = 0; i < read; ++i) text += ListLine(glb_MappingEntries.GetAt(i));
    std::string error;
    text += portmap::KeptPinholeLines(&error);
    ui.WriteOutput(text);
    // The router's lines and the pinhole lines are already written when a pinhole error ends the
    // run as failed.
    if (!error.empty()) {
        Fail(ui, error, true);
        return;
    }
    Trace("ListCommand() E", "", read);
    if (!kept.empty()) WriteKept(ui, kept);
    EndBatchRun(ui, true);
}
