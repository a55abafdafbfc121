// sluicectl keep PORTS...: opens the ports and keeps them open (renewing the
// lease, re-adding a mapping the router lost, finding a restarted router
// again, following this computer's address) until SIGTERM, SIGINT or SIGHUP,
// then deletes them. Made for a systemd unit: exit 0 after a clean stop with
// every mapping deleted, 1 when one is left open or the first open is
// refused, 3 when no router is found at the start. It keeps the pace of
// /keep: 設定/KeepCheck, and 設定/KeepLease unless --lease is given; each
// event line is led by the local date and time, except the "opened" lines,
// which are the lines open prints.
#include <chrono>
#include <csignal>

#include "app/ctl/ctl_command.h"
#include "app/ctl/ctl_keepers.h"
#include "app/ctl/ctl_output.h"
#include "app/ctl/ctl_session.h"
#include "app/ctl/open_request.h"
#include "app/keeping/event_lines.h"
#include "app/keeping/keeping.h"
#include "app/settings_keys.h"
#include "foundation/settings.h"
#include "foundation/text_catalogue.h"
#include "keep/keeping_engine.h"
#include "platform/clock.h"

namespace {

// The longest sleep between two looks at the stop flag and the engine.
constexpr int64_t kLongestSleepMs = 200;

volatile std::sig_atomic_t g_stopAsked = 0;

extern "C" void AskStop(int) {
    g_stopAsked = 1;
}

// SIGTERM, SIGINT and SIGHUP ask the keeping to stop for as long as this lives.
class StopSignals {
  public:
    StopSignals()
        : term_(std::signal(SIGTERM, AskStop)),
          interrupt_(std::signal(SIGINT, AskStop)),
          hangUp_(std::signal(SIGHUP, AskStop)) {
        g_stopAsked = 0;
    }
    ~StopSignals() {
        std::signal(SIGTERM, term_);
        std::signal(SIGINT, interrupt_);
        std::signal(SIGHUP, hangUp_);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

  private:
    void (*term_)(int);
    void (*interrupt_)(int);
    void (*hangUp_)(int);
};

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool IsFailure(keep::EventKind kind) {
    return kind == keep::EventKind::kOpenFailed || kind == keep::EventKind::kConflict ||
           kind == keep::EventKind::kRouterLost || kind == keep::EventKind::kCloseFailed ||
           kind == keep::EventKind::kRenewFailed;
}

// Each event as a line led by the date and time: failures on standard
// error, the rest on standard output; the first open as the same line open
// prints.
void Report(CtlStreams& streams, const keep::KeepEvent& event) {
    if (IsFailure(event.kind)) {
        streams.err << EventTimestamp() << " ";
        Complain(streams, event.text);
        return;
    }
    if (event.kind != keep::EventKind::kOpened) {
        streams.out << EventTimestamp() << " " << Utf8(event.text) << "\n" << std::flush;
        return;
    }
    streams.out << MappingLine("opened", OpenedMapping(event.request, event.result)) << "\n"
                << std::flush;
}

class KeepSubcommand final : public CtlCommand {
  public:
    const char* Name() const override { return "keep"; }
    const char* Summary() const override {
        return TrKey("止めるまでポートを開け続け、止めると閉じます");
    }
    const char* Words() const override { return "PORTS..."; }
    std::vector<CtlOption> Options() const override {
        std::vector<CtlOption> options = OpenOptions(
            TrKey("リース期間: 0 か 120-604800 秒(既定は設定/KeepLease、なければ3600)"));
        for (const CtlOption& family : FamilyOptions()) options.push_back(family);
        return options;
    }

    int Run(const CtlArguments& arguments, CtlStreams& streams) override {
        OpenRequest request;
        std::string error;
        if (!ReadOpenRequest(arguments, keep::kDefaultLeaseSeconds, &request, &error)) {
            Complain(streams, error);
            return kCtlUsage;
        }
        StopSignals stopSignals;
        LoadSluiceFiles();
        CtlFamilies families;
        if (!ReadFamilies(arguments, true, &families, &error)) {
            Complain(streams, error);
            return kCtlUsage;
        }
        keep::KeepSettings settings = ReadKeepSettings();
        if (arguments.Has("--lease")) settings.leaseSeconds = request.leaseSeconds;
        std::string prefix =
            arguments.Has("--comment") ? request.comment : glb_Settings.Get(key::kComment);
        portmap::Forwarder forwarder = MakeForwarder();
        if (!FindForwarding(streams, forwarder)) return kCtlNoRouter;
        std::string address;
        if (families.ipv4 && !ChooseTargetAddress(request.target, streams, &address))
            return kCtlUsage;
        CtlKeepers keepers(forwarder, NowMs, settings,
                           [&streams](const keep::KeepEvent& event) { Report(streams, event); });
        if (families.ipv6 && !keepers.StartIpv6(streams, families.ipv6Only))
            return kCtlRouterFailed;
        bool follow = !request.target || request.target->mode != kLanTargetFixed;
        for (const PortProtocol& wanted : request.mappings) {
            portmap::MappingRequest mapping =
                MappingFor(request, wanted, address, prefix, settings.leaseSeconds);
            int code = keepers.Open(mapping, families.ipv4, follow, streams);
            if (code != kCtlDone) {
                keepers.Stop();
                return code;
            }
        }
        KeepUntilStopped(keepers, follow && families.ipv4 ? &request : nullptr,
                         settings.checkSeconds * 1000);
        return keepers.Stop() ? kCtlDone : kCtlRouterFailed;
    }

  private:
    // Ticks the engine when it has work, and moves the following mappings
    // when this computer's address changes (looked at every checkMs), until
    // a stop is asked.
    static void KeepUntilStopped(CtlKeepers& engine, const OpenRequest* following,
                                 int64_t checkMs) {
        int64_t addressChecked = NowMs();
        while (!g_stopAsked) {
            int64_t wait = std::min(engine.MsUntilDue(), kLongestSleepMs);
            if (wait > 0) platform::SleepMs(static_cast<int>(wait));
            if (g_stopAsked) break;
            if (following && NowMs() - addressChecked >= checkMs) {
                std::string refusal;
                std::string moved = TargetAddress(following->target, &refusal);
                if (!moved.empty()) engine.SetLanAddress(moved);
                addressChecked = NowMs();
            }
            engine.Tick();
        }
    }
};

}  // namespace

std::unique_ptr<CtlCommand> MakeKeepCommand() {
    return std::make_unique<KeepSubcommand>();
}
