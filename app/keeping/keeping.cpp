/*
 * Keeps port mappings open through one global KeepingState, which StartKeeping creates and
 * StopKeeping deletes. StartKeeping builds the IPv4 engine over the forwarder's IPv4 mapper and
 * arms the kTimerKeep timer. StartIpv6Keeping may add a second engine over the IPv6 mapper, and
 * OpenIpv6 can remove it again when the gateway offers no IPv6. On each firing, KeepingTick checks
 * the LAN address and ticks both engines inside a RouterCommandScope, then ArmTimer waits until
 * the earliest thing falls due. Both engines read time through Now.
 */
#include "app/keeping/keeping.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "app/app_ui.h"
#include "app/keeping/event_lines.h"
#include "app/lan_address.h"
#include "app/commands/router_command.h"
#include "app/commands/router_protocol.h"
#include "app/settings_keys.h"
#include "foundation/pump.h"
#include "foundation/settings.h"
#include "foundation/text_catalogue.h"
#include "foundation/trace.h"
#include "keep/keep_texts.h"
#include "net/own_ipv6_address.h"
#include "platform/clock.h"
#include "portmap/forwarder.h"
#include "portmap/opening_store.h"
#include "portmap/pinhole_mapper.h"
#include "upnp/pinhole.h"

namespace {

// A tick that finds a router command running comes back after this.
constexpr int kBusyRetryMs = 1000;
// The timer never sleeps longer, so a stop is never far from a tick.
constexpr int64_t kLongestSleepMs = 60000;
// ArmTimer raises any shorter wait to this, so a due time that is now or already past still waits
// 100 ms.
constexpr int64_t kShortestSleepMs = 100;
// A pinhole's lease: long enough not to keep the router busy, at most a day.
constexpr int kShortestPinholeLease = 30;
constexpr int kLongestPinholeLease = 86400;

// The IPv6 family: its engine keeps the ports open for one address.
struct Ipv6Family {
    // Set by the first StartIpv6Keeping call; every later call returns the stored report instead
    // of searching again.
    bool tried = false;
    portmap::Ipv6Report report;
    std::string address;
    bool followAddress = false;  // the chosen address, not one named in the settings
    // Null until StartIpv6Keeping finds the family done, and again after OpenIpv6 finds no IPv6
    // offered; ArmTimer, KeepingTick, StopKeeping and Ipv6Keeper all test it.
    std::unique_ptr<keep::KeepingEngine> engine;
};

struct KeepingState {
    // Declared first so it is destroyed last, after both engines that were built over its mappers
    // and its claims.
    std::unique_ptr<portmap::Forwarder> forwarder;
    std::unique_ptr<keep::KeepingEngine> engine;
    bool gateway = false;  // the IPv4 way is PCP/NAT-PMP
    bool followAddress = false;
    // A point on the Now() clock, in milliseconds.
    int64_t nextAddressCheck = 0;
    int checkMs = keep::kDefaultCheckSeconds * 1000;
    Ipv6Family ipv6;
};

// Null while nothing is kept. Keeper, StartIpv6Keeping and OpenIpv6 dereference it unchecked, so
// StartKeeping must have run first.
std::unique_ptr<KeepingState> g_keeping;

// The tick count as a clock that never wraps: each call adds the ticks
// passed since the last one.
int64_t Now() {
    static uint32_t last = platform::TickCount();
    static int64_t total = 0;
    uint32_t tick = platform::TickCount();
    // The unsigned difference survives a wrap: last 0xFFFFFFF0 and tick 0x10 add 0x20, that is 32
    // ms.
    total += static_cast<uint32_t>(tick - last);
    last = tick;
    return total;
}

// A whole decimal number; fallback when the setting is missing or no number.
int SettingNumber(const char* key, int fallback) {
    std::string text = glb_Settings.Get(key);
    if (text.empty()) return fallback;
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    // Trailing text is refused, so "600s" gives the fallback; strtol accepts leading blanks.
    if (*end != '\0') {
        Trace("Keep setting is no number", std::string(key) + "=" + text);
        return fallback;
    }
    // Beyond the int range is out of range all the same.
    return static_cast<int>(std::clamp<long>(value, -1, 0x7fffffff));
}

void ArmTimer(AppUi& ui) {
    // Takes the earliest of the due times. For example, IPv4 due in 250000 ms, IPv6 in 40000 and
    // the address check in 5000 gives 5000.
    int64_t wait = std::min(g_keeping->engine->MsUntilDue(), kLongestSleepMs);
    if (g_keeping->ipv6.engine) wait = std::min(wait, g_keeping->ipv6.engine->MsUntilDue());
    if (g_keeping->followAddress) wait = std::min(wait, g_keeping->nextAddressCheck - Now());
    ui.StartTimer(kTimerKeep, static_cast<int>(std::max(wait, kShortestSleepMs)));
}

// The LAN address, and the global IPv6 address unless the settings name one.
void CheckLanAddress() {
    KeepingState& keeping = *g_keeping;
    if (!keeping.followAddress || Now() < keeping.nextAddressCheck) return;
    // The next check is set before the address is chosen, so a failed choice waits a whole checkMs
    // like a good one.
    keeping.nextAddressCheck = Now() + keeping.checkMs;
    std::string address = ChooseLanAddress("");
    // An address with a problem is ignored and the engine keeps the one it had.
    if (LanAddressProblem(address).empty()) keeping.engine->SetLanAddress(address);
    if (!keeping.ipv6.engine || !keeping.ipv6.followAddress) return;
    ChosenIpv6 ipv6 = ChooseIpv6For(std::string());
    if (!ipv6.Usable()) return;
    keeping.ipv6.engine->SetLanAddress(ipv6.address);
    // OpenIpv6 builds its requests from this, and KeptIpv6Address reports it.
    keeping.ipv6.address = ipv6.address;  // the ports opened from now on
}

std::string JoinedPorts(const std::vector<std::string>& ports) {
    std::string joined;
    for (const std::string& port : ports) joined += (joined.empty() ? "" : ",") + port;
    return joined;
}

// Event lines name the family while both are kept.
void WriteFamilyEvent(const char* family, const keep::KeepEvent& event) {
    // After OpenIpv6 drops the IPv6 engine, IPv4 lines lose their prefix.
    bool both = g_keeping && g_keeping->ipv6.engine;
    WriteEventLine(both ? family + event.text : event.text);
}

}  // namespace

keep::KeepSettings ReadKeepSettings() {
    keep::KeepSettings wanted;
    wanted.leaseSeconds = SettingNumber(key::kKeepLease, keep::kDefaultLeaseSeconds);
    wanted.checkSeconds = SettingNumber(key::kKeepCheck, keep::kDefaultCheckSeconds);
    std::vector<std::string> notes;
    // ClampSettings may give a value other than the wanted one; each note it leaves is traced.
    keep::KeepSettings settings = keep::ClampSettings(wanted, &notes);
    for (const std::string& note : notes) Trace("ReadKeepSettings()", note);
    return settings;
}

namespace {

// The IPv6 family's report of what the core found.
portmap::Ipv6Report FamilyReport(const portmap::FamilyFound& found) {
    switch (found.state) {
        case portmap::FamilyOutcome::kDone:
            return portmap::Ipv6Said(portmap::FamilyOutcome::kDone, found.address);
        case portmap::FamilyOutcome::kNotOffered:
            return portmap::Ipv6Said(portmap::FamilyOutcome::kNotOffered, found.text);
        // Any outcome other than done or not offered is reported as failed, with the core's text.
        default:
            return portmap::Ipv6Said(portmap::FamilyOutcome::kFailed, found.text);
    }
}

}  // namespace

int ReadPinholeLease(int keepLease) {
    // SettingNumber turns any negative setting into -1, which fails the range check below and
    // gives this fallback, as 20 or 90000 do.
    int fallback = portmap::PinholeMapper::PinholeLease(keepLease);
    int lease = SettingNumber(key::kPinholeLease, fallback);
    if (lease >= kShortestPinholeLease && lease <= kLongestPinholeLease) return lease;
    Trace("PinholeLease out of range", std::to_string(lease), fallback);
    return fallback;
}

void StartKeeping(AppUi& ui, int addressMode) {
    g_keeping = std::make_unique<KeepingState>();
    keep::KeepSettings settings = ReadKeepSettings();
    g_keeping->forwarder =
        std::make_unique<portmap::Forwarder>(ChosenRouterProtocol(), portmap::KeptOpeningsPath());
    // The session must be found before the engine is built, since the engine works over the
    // forwarder's IPv4 mapper.
    g_keeping->forwarder->Find(RouterPace::kPaused);
    g_keeping->gateway = g_keeping->forwarder->GatewayWay();
    g_keeping->engine = std::make_unique<keep::KeepingEngine>(
        *g_keeping->forwarder->Ipv4(), Now, settings,
        [](const keep::KeepEvent& event) { WriteFamilyEvent("IPv4: ", event); });
    g_keeping->engine->SetClaims(&g_keeping->forwarder->KeeperClaimsHere());
    // Only modes 1 to 3 follow the LAN address; 0 and any other value leave it fixed.
    g_keeping->followAddress = addressMode >= 1 && addressMode <= 3;
    g_keeping->checkMs = settings.checkSeconds * 1000;
    g_keeping->nextAddressCheck = Now() + g_keeping->checkMs;
    // The first tick comes after 100 ms; the first address check waits checkMs, for example 60000
    // ms with a check of 60 s.
    ui.StartTimer(kTimerKeep, static_cast<int>(kShortestSleepMs));
}

bool Keeping() {
    return g_keeping != nullptr;
}

keep::KeepingEngine& Keeper() {
    return *g_keeping->engine;
}

portmap::Ipv6Report StartIpv6Keeping() {
    Ipv6Family& family = g_keeping->ipv6;
    if (family.tried) return family.report;
    family.tried = true;
    std::string named = glb_Settings.Get(kIpv6AddressKey);
    // An empty setting means the address chosen now is followed as it changes.
    family.followAddress = named.empty();
    portmap::FamilyFound found = g_keeping->forwarder->FindIpv6(named);
    family.address = found.address;
    family.report = FamilyReport(found);
    Trace("StartIpv6Keeping()", family.report.text, static_cast<int>(family.report.outcome));
    // Without done, no engine is made and Ipv6Keeper stays null.
    if (family.report.outcome != portmap::FamilyOutcome::kDone) return family.report;
    keep::KeepSettings settings = ReadKeepSettings();
    settings.leaseSeconds = ReadPinholeLease(settings.leaseSeconds);
    // Keeps the engine from shortening a pinhole's lease below the 30 s the setting allows.
    settings.shortestLease = kShortestPinholeLease;
    family.engine = std::make_unique<keep::KeepingEngine>(
        *g_keeping->forwarder->Ipv6(), Now, settings, [](const keep::KeepEvent& event) {
            // OpenIpv6's caller says once that the gateway offers no IPv6.
            bool notOffered = event.kind == keep::EventKind::kOpenFailed &&
                              event.result.status == portmap::MapStatus::kNotOffered;
            // Only the not offered open failure is held back here; OpenIpv6 either turns it into a
            // refusal and writes it, or leaves it to its caller.
            if (!notOffered) WriteFamilyEvent("IPv6: ", event);
        });
    return family.report;
}

keep::KeepingEngine* Ipv6Keeper() {
    return g_keeping ? g_keeping->ipv6.engine.get() : nullptr;
}

portmap::MappingId OpenIpv6(const portmap::MappingRequest& ipv4, portmap::MapResult* first) {
    Ipv6Family& family = g_keeping->ipv6;
    portmap::MappingRequest request = ipv4;
    request.lanAddress = family.address;
    // The pinhole opens the LAN port, so an IPv4 request of external 8080 to LAN 80 asks IPv6 for
    // 80.
    request.externalPort = ipv4.lanPort;
    portmap::MappingId id = family.engine->Open(request, family.followAddress, first);
    if (first->status != portmap::MapStatus::kNotOffered) return id;
    // A held pinhole proves the gateway maps IPv6, so this not offered counts as a refusal. Its
    // event is written here because the engine's callback held it back.
    if (family.engine->HeldCount() > 0) {
        // The gateway mapped IPv6 before: this one failed.
        first->status = portmap::MapStatus::kRefused;
        WriteFamilyEvent("IPv6: ", keep::KeepEvent{keep::EventKind::kOpenFailed, id, request,
                                                   *first, keep::OpenFailedText(request, *first)});
        return id;
    }
    Trace("OpenIpv6() not offered", first->text);
    family.report = portmap::Ipv6Said(portmap::FamilyOutcome::kNotOffered, first->text);
    // The report is replaced first, so later StartIpv6Keeping calls return not offered. The id is
    // still returned although its engine is gone.
    family.engine.reset();
    return id;
}

std::string KeptIpv6Address() {
    if (!Ipv6Keeper()) return std::string();
    return g_keeping->ipv6.address;
}

void KeepingTick(AppUi& ui) {
    // Stopped first. The return without state leaves it stopped, and every other path restarts it.
    ui.StopTimer(kTimerKeep);
    if (!g_keeping) return;
    // While busy, neither engine is touched; the tick is retried after 1000 ms.
    if (RouterCommandRunning() || InsidePump()) {
        ui.StartTimer(kTimerKeep, kBusyRetryMs);
        return;
    }
    {
        RouterCommandScope running(ui);
        CheckLanAddress();
        g_keeping->engine->Tick();
        if (g_keeping->ipv6.engine) g_keeping->ipv6.engine->Tick();
    }
    // Armed after the scope ends, from the due times this tick left.
    ArmTimer(ui);
}

std::string StopKeeping(AppUi& ui) {
    if (!g_keeping) return std::string();
    // The timer is stopped before the engines stop, so no tick runs against state about to be
    // deleted.
    ui.StopTimer(kTimerKeep);
    std::vector<portmap::MappingRequest> left, leftIpv6;
    {
        RouterCommandScope running(ui);
        left = g_keeping->engine->Stop();
        if (g_keeping->ipv6.engine) leftIpv6 = g_keeping->ipv6.engine->Stop();
    }
    // Destroys both engines and then the forwarder; Keeping() is false from here.
    g_keeping.reset();
    std::vector<std::string> ports;
    for (const portmap::MappingRequest& request : left) ports.push_back(keep::PortText(request));
    for (const portmap::MappingRequest& request : leftIpv6)
        ports.push_back("[" + request.lanAddress + "]:" + keep::PortText(request));
    return JoinedPorts(ports);
}

void ResetKeepingForTests() {
    // Drops the state without Stop, so no mapping is deleted at the router.
    g_keeping.reset();
}
