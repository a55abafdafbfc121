#include "portmap/pinhole_openings.h"

#include <ctime>
#include <functional>
#include <vector>

#include "foundation/environment.h"
#include "foundation/port_list.h"
#include "foundation/settings.h"
#include "foundation/strlist.h"
#include "foundation/text_catalogue.h"
#include "foundation/trace.h"
#include "portmap/opening_store.h"
#include "upnp/pinhole.h"

namespace portmap {
namespace {

constexpr size_t kMaxPorts = 10;

// The ports of a list, at most ten; "8000-8002" gives three.
std::vector<int> ExpandPorts(const std::string& list) {
    std::vector<int> ports;
    StrList items(list.c_str(), ",");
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
    if (localtime_r(&t, &local)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

// Finds the router's firewall service; a report unless it is ready.
bool ServiceReady(Ipv6Report* report) {
    if (glb_PinholeState == kPinholeNotTried) {
        FindPinholeService(glb_Settings.Get(kIpv6AddressKey));
    }
    if (glb_PinholeState == kPinholeReady) return true;
    FamilyOutcome outcome = glb_PinholeState == kPinholeNotOffered ? FamilyOutcome::kNotOffered
                                                                   : FamilyOutcome::kFailed;
    *report = Ipv6Said(outcome, glb_PinholeMessage);
    return false;
}

bool IsPinhole(const KeptOpening& opening) {
    return opening.way == OpeningWay::kPinhole;
}

std::string ProtocolOf(const KeptOpening& pinhole) {
    return IpProtocolName(pinhole.protocol);
}

std::string EndpointOf(const KeptOpening& pinhole) {
    return PinholeEndpoint(pinhole.lanAddress, pinhole.externalPort, ProtocolOf(pinhole));
}

// The kept pinholes; unreadable receives the text that names the store's
// lines that could not be read ("" when none).
bool Load(std::vector<KeptOpening>* pinholes, std::string* unreadable, Ipv6Report* report) {
    KeptOpenings kept;
    std::string error;
    if (!LoadKeptOpenings(KeptOpeningsPath(), &kept, &error)) {
        *report = Ipv6Said(FamilyOutcome::kFailed, error);
        return false;
    }
    pinholes->clear();
    for (const KeptOpening& opening : kept.records) {
        if (IsPinhole(opening)) pinholes->push_back(opening);
    }
    *unreadable = UnreadableLinesText(KeptOpeningsPath(), kept);
    return true;
}

// Changes the kept openings; unreadable, when given, then names the lines
// that could not be read as the store now numbers them.
bool Update(const std::function<void(KeptOpenings&)>& change, Ipv6Report* report,
            std::string* unreadable = nullptr) {
    std::string error;
    KeptOpenings now;
    if (!UpdateKeptOpenings(KeptOpeningsPath(), change, &error, &now)) {
        *report = Ipv6Said(FamilyOutcome::kFailed, error);
        return false;
    }
    if (unreadable) *unreadable = UnreadableLinesText(KeptOpeningsPath(), now);
    return true;
}

bool SamePinhole(const KeptOpening& a, const KeptOpening& b) {
    return IsPinhole(a) && a.externalPort == b.externalPort && a.protocol == b.protocol &&
           a.lanAddress == b.lanAddress;
}

// Keeps the pinholes opened, each in place of one of the same port,
// protocol and address.
void Keep(KeptOpenings* kept, const std::vector<KeptOpening>& opened) {
    for (const KeptOpening& pinhole : opened) {
        bool replaced = false;
        for (KeptOpening& old : kept->records) {
            if (!replaced && SamePinhole(old, pinhole)) {
                old = pinhole;
                replaced = true;
            }
        }
        if (!replaced) kept->records.push_back(pinhole);
    }
}

// Forgets the records of the pinholes closed.
void Forget(KeptOpenings* kept, const std::vector<KeptOpening>& closed) {
    std::vector<KeptOpening>& list = kept->records;
    for (size_t i = list.size(); i-- > 0;) {
        for (const KeptOpening& pinhole : closed) {
            if (!SamePinhole(list[i], pinhole) || list[i].uniqueId != pinhole.uniqueId) continue;
            list.erase(list.begin() + static_cast<long>(i));
            break;
        }
    }
}

// What a close did with the pinholes it was asked to close.
struct Closing {
    std::string closed;  // " [address]:port(protocol)" each
    std::string lapsed;  // the same, for records of pinholes whose lease ran out
    std::string failed;  // "\r\n[address]:port(protocol) reason" each
};

// Deletes a kept pinhole by the id that holds its port now; one kept for an
// address this computer no longer uses can only be named by its kept id.
int DeleteKept(const KeptOpening& pinhole) {
    if (pinhole.lanAddress != glb_PinholeAddress) return DeletePinhole(pinhole.uniqueId);
    return DeleteOwnPinhole(pinhole.externalPort, ProtocolOf(pinhole));
}

// Deletes one pinhole at the router; without the router's firewall service
// (reason says why) a pinhole whose lease has run out is gone all the same.
// false when it stays kept.
bool CloseOne(const KeptOpening& pinhole, bool ready, const std::string& reason, Closing* closing) {
    std::string endpoint = EndpointOf(pinhole);
    if (!ready && pinhole.Lapses() <= static_cast<int64_t>(std::time(nullptr))) {
        closing->lapsed += " " + endpoint;
        return true;
    }
    if (ready && DeleteKept(pinhole) == 0) {
        closing->closed += " " + endpoint;
        return true;
    }
    closing->failed += "\r\n" + endpoint + " " + (ready ? glb_PinholeMessage : reason);
    return false;
}

// The report of a close; unreadable names the lines of the store that could
// not be read: one of them may be a pinhole still open, so the close fails.
Ipv6Report ClosingReport(const Closing& closing, const std::string& unreadable) {
    std::string text;
    if (!closing.closed.empty()) text = Tr("ピンホールを閉じました") + closing.closed;
    if (!closing.lapsed.empty()) {
        if (!text.empty()) text += "\r\n";
        text += Tr("リースが切れたピンホールの記録を消しました") + closing.lapsed;
    }
    if (closing.failed.empty() && unreadable.empty()) return Ipv6Said(FamilyOutcome::kDone, text);
    if (!closing.failed.empty()) {
        if (!text.empty()) text += "\r\n";
        text += Tr("ピンホールを閉じられませんでした") + closing.failed;
    }
    if (!unreadable.empty()) text += (text.empty() ? "" : "\r\n") + unreadable;
    return Ipv6Said(FamilyOutcome::kFailed, text);
}

// Deletes the kept pinholes that match; failed ones stay kept, each named
// with the reason.
Ipv6Report Close(const std::function<bool(const KeptOpening&)>& matches) {
    Ipv6Report report;
    std::vector<KeptOpening> kept, gone;
    std::string unreadable;
    if (!Load(&kept, &unreadable, &report)) return report;
    Closing closing;
    bool any = false, ready = false;
    std::string unready;  // why the service is not ready
    for (const KeptOpening& pinhole : kept) {
        if (!matches(pinhole)) continue;
        if (!any) {
            ready = ServiceReady(&report);
            unready = glb_PinholeMessage;
        }
        any = true;
        if (CloseOne(pinhole, ready, unready, &closing)) gone.push_back(pinhole);
    }
    if (!gone.empty() &&
        !Update([&](KeptOpenings& all) { Forget(&all, gone); }, &report, &unreadable))
        return report;
    if (!any && unreadable.empty())
        return Ipv6Said(FamilyOutcome::kDone, Tr("閉じるピンホールはありません"));
    return ClosingReport(closing, unreadable);
}

// The pinhole opened for port, kept from now for lease seconds.
KeptOpening Opened(int port, const std::string& protocol, int lease, const std::string& uniqueId) {
    KeptOpening pinhole;
    pinhole.way = OpeningWay::kPinhole;
    pinhole.family = AddressFamily::kIpv6;
    pinhole.protocol = ParseIpProtocol(protocol).value_or(IpProtocol::kTcp);
    pinhole.externalPort = port;
    pinhole.lanAddress = glb_PinholeAddress;
    pinhole.lanPort = port;
    pinhole.uniqueId = uniqueId;
    pinhole.lease = static_cast<uint32_t>(lease);
    pinhole.made = static_cast<int64_t>(std::time(nullptr));
    return pinhole;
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

Ipv6Report OpenPinholes(const std::string& ports, const std::string& protocol, int lease) {
    Ipv6Report report;
    std::vector<KeptOpening> kept, made;
    std::string unreadable;
    if (!ServiceReady(&report) || !Load(&kept, &unreadable, &report)) return report;
    std::string opened, failed;
    int64_t lapses = 0;
    for (int port : ExpandPorts(ports)) {
        std::string uniqueId;
        // Asked again, a kept port's pinhole is renewed under the id that
        // holds it now (upnp/pinhole.h): an open run twice leaves no second
        // pinhole behind, and a kept id the router gave away is not touched.
        if (AddPinhole(port, protocol, lease, &uniqueId) != 0) {
            failed = glb_PinholeMessage;
            break;
        }
        made.push_back(Opened(port, protocol, lease, uniqueId));
        lapses = made.back().Lapses();
        opened += " " + EndpointOf(made.back());
    }
    bool saved = made.empty() || Update([&](KeptOpenings& all) { Keep(&all, made); }, &report);
    std::string text;
    if (!opened.empty()) {
        text = Tr("ピンホールを開きました") + opened + Tr("（") + LocalTime(lapses) + Tr("まで）");
    }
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
    return Close([&](const KeptOpening& pinhole) {
        if (ProtocolOf(pinhole) != protocol) return false;
        for (int port : wanted) {
            if (port == pinhole.externalPort) return true;
        }
        return false;
    });
}

Ipv6Report CloseAllPinholes() {
    return Close([](const KeptOpening&) { return true; });
}

std::string KeptPinholeLines(std::string* error) {
    std::vector<KeptOpening> kept;
    Ipv6Report report;
    if (!Load(&kept, error, &report)) {
        *error = report.text;
        return "";
    }
    std::string text;
    for (const KeptOpening& p : kept) {
        text += "[" + p.lanAddress + "]:" + std::to_string(p.externalPort) + '\t' + ProtocolOf(p) +
                '\t' + p.uniqueId + '\t' + LocalTime(p.Lapses()) + '\n';
    }
    return text;
}

}  // namespace portmap
