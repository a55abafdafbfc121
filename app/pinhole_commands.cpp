/*
 * Opens and closes IPv6 pinholes at the router's firewall service and keeps a record file of them
 * beside the settings file. Opening expands the port list, renews or adds each pinhole, records it
 * and saves the file. Closing loads the records, deletes the ones a filter picks, and saves back
 * the ones left. Both return an Ipv6Report whose text starts "IPv6: ". The service is looked up on
 * first use through glb_PinholeState, and glb_PinholeAddress and glb_PinholeMessage carry the
 * pinhole address and the latest failure text between calls.
 */
#include "app/pinhole_commands.h"

#include <ctime>
#include <functional>
#include <vector>

#include "app/settings_keys.h"
#include "foundation/environment.h"
#include "foundation/port_list.h"
#include "foundation/settings.h"
#include "foundation/strlist.h"
#include "foundation/text_catalogue.h"
#include "foundation/trace.h"
#include "upnp/kept_pinholes.h"
#include "upnp/pinhole.h"

namespace {

// The cap on ports per command. "8000-8020" yields 8000-8009 only, and later items in the list are
// then not read.
constexpr size_t kMaxPorts = 10;

// The ports of a list, at most ten; "8000-8002" gives three.
std::vector<int> ExpandPorts(const std::string& list) {
    std::vector<int> ports;
    StrList items(list.c_str(), ",");
    // Both loops stop at the cap, so "80,8000-8002" gives 80, 8000, 8001, 8002, but twelve single
    // ports give the first ten.
    for (int i = 0; i < items.Count() && ports.size() < kMaxPorts; ++i) {
        // An item that names no port is passed over; the others still count.
        PortListCheck item = CheckPortList(items.GetAt(i));
        if (item.fault != PortListFault::kNone) continue;
        const PortListItem& range = item.ranges.front();
        for (long port = range.low; port <= range.high && ports.size() < kMaxPorts; ++port) {
            ports.push_back(static_cast<int>(port));
        }
    }
    return ports;
}

std::string LocalTime(int64_t when) {
    time_t t = static_cast<time_t>(when);
    tm local{};
    char text[32] = "";
    // On a failed conversion the text stays empty rather than holding a partial date.
    if (localtime_r(&t, &local)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

// Finds the router's firewall service; a report unless it is ready.
bool ServiceReady(Ipv6Report* report) {
    // The service search runs once per process, with the address named in the IPv6Address setting.
    // Later calls reuse the stored state, including a failure.
    if (glb_PinholeState == kPinholeNotTried) {
        FindPinholeService(glb_Settings.Get(kIpv6AddressKey));
    }
    if (glb_PinholeState == kPinholeReady) return true;
    // A router that offers no firewall service is reported as not offered, which is distinct from
    // a failed search.
    FamilyOutcome outcome = glb_PinholeState == kPinholeNotOffered ? FamilyOutcome::kNotOffered
                                                                   : FamilyOutcome::kFailed;
    *report = Ipv6Said(outcome, glb_PinholeMessage);
    return false;
}

bool Load(std::vector<KeptPinhole>* kept, Ipv6Report* report) {
    std::string error;
    if (LoadKeptPinholes(KeptPinholesPath(), kept, &error)) return true;
    *report = Ipv6Said(FamilyOutcome::kFailed, error);
    return false;
}

bool Save(const std::vector<KeptPinhole>& kept, Ipv6Report* report) {
    if (SaveKeptPinholes(KeptPinholesPath(), kept)) return true;
    *report = Ipv6Said(FamilyOutcome::kFailed,
                       Tr("IPv6ピンホールの記録ファイルを書けません: ") + KeptPinholesPath());
    return false;
}

// The kept pinhole of the same port, protocol and address, or null.
const KeptPinhole* FindKept(const std::vector<KeptPinhole>& kept, int port,
                            const std::string& protocol) {
    for (const KeptPinhole& old : kept) {
        // Matches only the address pinholes are made for now, so a record left from an earlier
        // address is not renewed but gets a fresh pinhole.
        if (old.port == port && old.protocol == protocol && old.address == glb_PinholeAddress) {
            return &old;
        }
    }
    return nullptr;
}

// Renews the pinhole this computer already holds for the port, so that an
// open run twice leaves no second pinhole behind; adds one when there is
// none or the router no longer knows it. 0 or AddPinhole's failure.
int OpenOne(const std::vector<KeptPinhole>& kept, int port, const std::string& protocol, int lease,
            std::string* uniqueId) {
    const KeptPinhole* old = FindKept(kept, port, protocol);
    // A failed renewal (the router may have dropped it) falls through to a new pinhole. Keep then
    // overwrites the old record, because port, protocol and address are the same.
    if (old != nullptr && UpdatePinhole(old->uniqueId, lease) == 0) {
        *uniqueId = old->uniqueId;
        return 0;
    }
    return AddPinhole(port, protocol, lease, uniqueId);
}

// Replaces a kept pinhole of the same port, protocol and address.
void Keep(std::vector<KeptPinhole>* kept, const KeptPinhole& pinhole) {
    for (KeptPinhole& old : *kept) {
        if (old.port == pinhole.port && old.protocol == pinhole.protocol &&
            old.address == pinhole.address) {
            old = pinhole;
            return;
        }
    }
    kept->push_back(pinhole);
}

// What a close did with the pinholes it was asked to close.
struct Closing {
    std::string closed;  // " [address]:port(protocol)" each
    std::string lapsed;  // the same, for records of pinholes whose lease ran out
    std::string failed;  // "\r\n[address]:port(protocol) reason" each
};

// Deletes one pinhole at the router; without the router's firewall service
// (reason says why) a pinhole whose lease has run out is gone all the same.
// false when it stays kept.
bool CloseOne(const KeptPinhole& pinhole, bool ready, const std::string& reason, Closing* closing) {
    std::string endpoint = PinholeEndpoint(pinhole.address, pinhole.port, pinhole.protocol);
    // Without the service, a record whose lease time has passed is dropped as lapsed, since the
    // router no longer holds that pinhole.
    if (!ready && pinhole.Lapses() <= static_cast<int64_t>(std::time(nullptr))) {
        closing->lapsed += " " + endpoint;
        return true;
    }
    if (ready && DeletePinhole(pinhole.uniqueId) == 0) {
        closing->closed += " " + endpoint;
        return true;
    }
    // A failure with the service ready names the message the service left; without it, the reason
    // the service was not ready.
    closing->failed += "\r\n" + endpoint + " " + (ready ? glb_PinholeMessage : reason);
    return false;
}

Ipv6Report ClosingReport(const Closing& closing) {
    std::string text;
    if (!closing.closed.empty()) text = Tr("ピンホールを閉じました") + closing.closed;
    if (!closing.lapsed.empty()) {
        if (!text.empty()) text += "\r\n";
        text += Tr("リースが切れたピンホールの記録を消しました") + closing.lapsed;
    }
    // Any failure makes the whole report failed, while still listing what was closed or dropped
    // before it.
    if (closing.failed.empty()) return Ipv6Said(FamilyOutcome::kDone, text);
    if (!text.empty()) text += "\r\n";
    return Ipv6Said(FamilyOutcome::kFailed,
                    text + Tr("ピンホールを閉じられませんでした") + closing.failed);
}

// Deletes the kept pinholes that match; failed ones stay kept, each named
// with the reason.
Ipv6Report Close(const std::function<bool(const KeptPinhole&)>& matches) {
    Ipv6Report report;
    std::vector<KeptPinhole> kept;
    if (!Load(&kept, &report)) return report;
    std::vector<KeptPinhole> left;
    Closing closing;
    bool any = false, ready = false;
    std::string unready;  // why the service is not ready
    for (const KeptPinhole& pinhole : kept) {
        if (!matches(pinhole)) {
            left.push_back(pinhole);
            continue;
        }
        // The service is looked up only at the first matching record, so a close that matches
        // nothing never contacts the router. The reason is taken once, so every refused record
        // names the same cause.
        if (!any) {
            ready = ServiceReady(&report);
            unready = glb_PinholeMessage;
        }
        any = true;
        if (!CloseOne(pinhole, ready, unready, &closing)) left.push_back(pinhole);
    }
    // The file is rewritten even when nothing matched. A failed save returns only the save's
    // report, without the closing text.
    if (!Save(left, &report)) return report;
    if (!any) return Ipv6Said(FamilyOutcome::kDone, Tr("閉じるピンホールはありません"));
    return ClosingReport(closing);
}

}  // namespace

std::string PinholeEndpoint(const std::string& address, int port, const std::string& protocol) {
    return "[" + address + "]:" + std::to_string(port) + "(" + protocol + ")";
}

Ipv6Report Ipv6Said(FamilyOutcome outcome, const std::string& text) {
    return Ipv6Report{outcome, "IPv6: " + text};
}

Ipv6Report Ipv6AddressUnusable(const ChosenIpv6& chosen) {
    bool none = chosen.found == platform::Ipv6AddressFound::kNoGlobal;
    return Ipv6Said(none ? FamilyOutcome::kNotOffered : FamilyOutcome::kFailed, chosen.problem);
}

Ipv6Setting ReadIpv6Setting(bool renewedByDefault) {
    std::string value = glb_Settings.Get(kIpv6SettingKey);
    // An empty value takes the caller's default. Only the exact lowercase "on" or "off" are
    // accepted; "ON" counts as invalid.
    if (value.empty()) return renewedByDefault ? Ipv6Setting::kOn : Ipv6Setting::kOff;
    if (value == "on") return Ipv6Setting::kOn;
    if (value == "off") return Ipv6Setting::kOff;
    return Ipv6Setting::kInvalid;
}

std::string Ipv6SettingInvalid() {
    return std::string(Tr("設定/IPv6の値が無効です（onかoffを指定してください）: ")) +
           glb_Settings.Get(kIpv6SettingKey);
}

std::string KeptPinholesPath() {
    std::string settings = SharedEnvironment().GetEnum(kSettingsFileEntry);
    size_t slash = settings.rfind('/');
    // The folder of the settings file. For example "conf/a.ini" gives "conf/" plus the record
    // file's name, and a bare "a.ini" gives "./" plus it.
    std::string folder = slash == std::string::npos ? "." : settings.substr(0, slash);
    return folder + "/" + kKeptPinholesFile;
}

Ipv6Report OpenPinholes(const std::string& ports, const std::string& protocol, int lease) {
    Ipv6Report report;
    std::vector<KeptPinhole> kept;
    // A missing service or an unreadable record file ends the open before any port is touched.
    if (!ServiceReady(&report) || !Load(&kept, &report)) return report;
    std::string opened, failed;
    int64_t lapses = 0;
    for (int port : ExpandPorts(ports)) {
        KeptPinhole pinhole;
        if (OpenOne(kept, port, protocol, lease, &pinhole.uniqueId) != 0) {
            failed = glb_PinholeMessage;
            // The first failure stops the loop; later ports in the list are not tried.
            break;
        }
        pinhole.port = port;
        pinhole.protocol = protocol;
        pinhole.address = glb_PinholeAddress;
        pinhole.lease = lease;
        pinhole.opened = static_cast<int64_t>(std::time(nullptr));
        // The report shows the lapse time of the last pinhole opened.
        lapses = pinhole.Lapses();
        Keep(&kept, pinhole);
        opened += " " + PinholeEndpoint(pinhole.address, port, protocol);
    }
    // Saved even after a failure, so pinholes opened before it stay recorded and can be closed
    // later.
    bool saved = Save(kept, &report);
    std::string text;
    if (!opened.empty()) {
        text = Tr("ピンホールを開きました") + opened + Tr("（") + LocalTime(lapses) + Tr("まで）");
    }
    // Precedence of results: a failure to open first, then an empty port list, then a failed save,
    // else success.
    if (!failed.empty()) {
        if (!text.empty()) text += "\r\n";
        text += Tr("ピンホールを開けませんでした ") + failed;
        return Ipv6Said(FamilyOutcome::kFailed, text);
    }
    if (opened.empty()) return Ipv6Said(FamilyOutcome::kFailed, Tr("開くポートがありません"));
    if (!saved) return report;
    return Ipv6Said(FamilyOutcome::kDone, text);
}

Ipv6Report ClosePinholes(const std::string& ports, const std::string& protocol) {
    std::vector<int> wanted = ExpandPorts(ports);
    return Close([&](const KeptPinhole& pinhole) {
        // A record is closed only for the same protocol and a port in the expanded list, so ports
        // past the ten-port cap never match.
        if (pinhole.protocol != protocol) return false;
        for (int port : wanted) {
            if (port == pinhole.port) return true;
        }
        return false;
    });
}

Ipv6Report CloseAllPinholes() {
    return Close([](const KeptPinhole&) { return true; });
}

std::string KeptPinholeLines(std::string* error) {
    std::vector<KeptPinhole> kept;
    // An empty result with error set means the file could not be read; an empty result without it
    // means there are no records.
    if (!LoadKeptPinholes(KeptPinholesPath(), &kept, error)) return "";
    std::string text;
    for (const KeptPinhole& p : kept) {
        // One tab-separated line per record: endpoint, protocol, unique id and local lapse time.
        text += "[" + p.address + "]:" + std::to_string(p.port) + '\t' + p.protocol + '\t' +
                p.uniqueId + '\t' + LocalTime(p.Lapses()) + '\n';
    }
    return text;
}
