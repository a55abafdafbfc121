/*
 * Holds the single keeping state in g_keeping: StartKeeping creates it, StopKeeping destroys it,
 * and Keeping() tests for it. KeepingTick handles the keep timer. It stops the timer, comes back
 * later while a router command or pump is running, and otherwise runs the LAN address check and
 * the engine tick. ArmTimer then sets the next firing from the engine's due time, the address
 * check and the sleep limits. Now() is the engine's clock.
 */
#include "app/keeping.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "app/app_ui.h"
#include "app/event_lines.h"
#include "app/lan_address.h"
#include "app/router_command.h"
#include "app/settings_keys.h"
#include "foundation/pump.h"
#include "foundation/settings.h"
#include "foundation/trace.h"
#include "keep/keep_texts.h"
#include "keep/upnp_mapper.h"
#include "platform/clock.h"

namespace {

// A tick that finds a router command running comes back after this.
constexpr int kBusyRetryMs = 1000;
// The timer never sleeps longer, so a stop is never far from a tick.
constexpr int64_t kLongestSleepMs = 60000;
// The floor keeps a due or overdue engine (MsUntilDue at or below zero) from arming a zero or
// negative timer.
constexpr int64_t kShortestSleepMs = 100;

struct KeepingState {
    keep::UpnpMapper mapper;
    std::unique_ptr<keep::KeepingEngine> engine;
    bool followAddress = false;
    int64_t nextAddressCheck = 0;
    int checkMs = keep::kDefaultCheckSeconds * 1000;
};

std::unique_ptr<KeepingState> g_keeping;

// The tick count as a clock that never wraps: each call adds the ticks
// passed since the last one.
int64_t Now() {
    // The statics start on the first call. Unsigned subtraction survives a wrap: last 0xFFFFFFF0
    // and tick 0x10 add 0x20.
    static uint32_t last = platform::TickCount();
    static int64_t total = 0;
    uint32_t tick = platform::TickCount();
    total += static_cast<uint32_t>(tick - last);
    last = tick;
    return total;
}

// A whole decimal number; fallback when the setting is missing or no number.
int SettingNumber(const char* key, int fallback) {
    std::string text = glb_Settings.Get(key);
    if (text.empty()) return fallback;
    char* end = nullptr;
    // strtol accepts leading blanks and a sign. "12abc" gives the fallback, while "-5" passes and
    // is raised to -1.
    long value = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0') {
        Trace("Keep setting is no number", std::string(key) + "=" + text);
        return fallback;
    }
    // Beyond the int range is out of range all the same.
    return static_cast<int>(std::clamp<long>(value, -1, 0x7fffffff));
}

void ArmTimer(AppUi& ui) {
    // For example, with the engine due in 250 ms and the address check due in 40 ms, wait is 40,
    // which the floor raises to 100.
    int64_t wait = std::min(g_keeping->engine->MsUntilDue(), kLongestSleepMs);
    if (g_keeping->followAddress) wait = std::min(wait, g_keeping->nextAddressCheck - Now());
    ui.StartTimer(kTimerKeep, static_cast<int>(std::max(wait, kShortestSleepMs)));
}

void CheckLanAddress() {
    KeepingState& keeping = *g_keeping;
    if (!keeping.followAddress || Now() < keeping.nextAddressCheck) return;
    // The next check is scheduled before the lookup, so it is counted from this check.
    keeping.nextAddressCheck = Now() + keeping.checkMs;
    std::string address = ChooseLanAddress("");
    if (address != "127.0.0.1") keeping.engine->SetLanAddress(address);
}

}  // namespace

keep::KeepSettings ReadKeepSettings() {
    keep::KeepSettings wanted;
    wanted.leaseSeconds = SettingNumber(key::kKeepLease, keep::kDefaultLeaseSeconds);
    wanted.checkSeconds = SettingNumber(key::kKeepCheck, keep::kDefaultCheckSeconds);
    std::vector<std::string> notes;
    // ClampSettings sets the final values; each note it gives is traced rather than shown.
    keep::KeepSettings settings = keep::ClampSettings(wanted, &notes);
    for (const std::string& note : notes) Trace("ReadKeepSettings()", note);
    return settings;
}

void StartKeeping(AppUi& ui, int addressMode) {
    g_keeping = std::make_unique<KeepingState>();
    keep::KeepSettings settings = ReadKeepSettings();
    // The engine uses the mapper in the same KeepingState, takes Now as its clock and turns its
    // events into event lines.
    g_keeping->engine = std::make_unique<keep::KeepingEngine>(
        g_keeping->mapper, Now, settings,
        [](const keep::KeepEvent& event) { WriteEventLine(event.text); });
    // Only the address modes 1 to 3 follow the LAN address; 0 and any other value keep it fixed.
    g_keeping->followAddress = addressMode >= 1 && addressMode <= 3;
    g_keeping->checkMs = settings.checkSeconds * 1000;
    g_keeping->nextAddressCheck = Now() + g_keeping->checkMs;
    // The first tick comes after 100 ms rather than waiting for the engine to be due.
    ui.StartTimer(kTimerKeep, static_cast<int>(kShortestSleepMs));
}

bool Keeping() {
    return g_keeping != nullptr;
}

keep::KeepingEngine& Keeper() {
    return *g_keeping->engine;
}

void KeepingTick(AppUi& ui) {
    // The timer is stopped first, so it does not fire again while the tick runs; each path below
    // sets it again.
    ui.StopTimer(kTimerKeep);
    if (!g_keeping) return;
    // While busy, only the 1 s retry is armed; the address check and the engine both wait.
    if (RouterCommandRunning() || InsidePump()) {
        ui.StartTimer(kTimerKeep, kBusyRetryMs);
        return;
    }
    {
        // The address check and the engine tick run under one RouterCommandScope, closed before
        // the timer is armed again.
        RouterCommandScope running(ui);
        CheckLanAddress();
        g_keeping->engine->Tick();
    }
    ArmTimer(ui);
}

std::string StopKeeping(AppUi& ui) {
    if (!g_keeping) return std::string();
    // The timer is stopped before the engine's Stop, so no tick runs during the deletions.
    ui.StopTimer(kTimerKeep);
    std::vector<keep::MappingRequest> left;
    {
        RouterCommandScope running(ui);
        left = g_keeping->engine->Stop();
    }
    // The state is gone before the result is returned, so Keeping() is false and later ticks
    // return at once.
    g_keeping.reset();
    std::string ports;
    for (const keep::MappingRequest& request : left) {
        if (!ports.empty()) ports += ",";
        ports += keep::PortText(request);
    }
    return ports;
}

void ResetKeepingForTests() {
    g_keeping.reset();
}
