#include "portmap/way_finder.h"

#include <strings.h>

#include <atomic>
#include <chrono>
#include <future>

#include "foundation/text_catalogue.h"
#include "foundation/trace.h"
#include "pcp/gateway_probe.h"
#include "portmap/gateway_mapping.h"
#include "upnp/device_description.h"
#include "upnp/igd_session.h"

namespace portmap {

const char kUpnpWayName[] = "UPnP IGD";
const char kGatewayWayName[] = "PCP/NAT-PMP";

namespace {

using Clock = std::chrono::steady_clock;

// The way the last command or keeping run went.
Way g_wayUsed = Way::kNone;

// The probe of the default route's gateway, running on a thread of its own.
class GatewayProbe {
  public:
    GatewayProbe() : gateway_(pcp::ChosenGateway(pcp::Family::kIpv4)), started_(Clock::now()) {
        int port = pcp::ChosenGatewayPort(pcp::Family::kIpv4);
        answer_ = std::async(std::launch::async, [this, port] {
            pcp::ProbeAnswer answer = pcp::ProbeGateway(gateway_, port, stop_);
            done_ = true;
            return answer;
        });
    }
    ~GatewayProbe() { Stop(); }
    GatewayProbe(const GatewayProbe&) = delete;
    GatewayProbe& operator=(const GatewayProbe&) = delete;

    // Whether the gateway has answered and headStartMs have passed since
    // the probe (and the search beside it) began.
    bool AnsweredAndHeadStartOver(int headStartMs) {
        if (!done_ || Clock::now() - started_ < std::chrono::milliseconds(headStartMs))
            return false;
        return Result().answered;
    }
    // Waits for the probe's end (at most its own bound).
    const pcp::ProbeAnswer& Result() {
        if (!taken_) {
            result_ = answer_.get();
            taken_ = true;
        }
        return result_;
    }
    void Stop() {
        stop_ = true;
        Result();
    }
    const std::string& gateway() const { return gateway_; }

  private:
    std::string gateway_;
    Clock::time_point started_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> done_{false};
    std::future<pcp::ProbeAnswer> answer_;
    pcp::ProbeAnswer result_;
    bool taken_ = false;
};

WayFound Found(Way way, const std::string& text = std::string()) {
    WayFound found;
    found.way = way;
    found.text = text;
    if (way == Way::kUpnpIgd) found.warning = glb_WanDiagnosis;
    return found;
}

// The reason the gateway is no way, in the words of the gateway requests.
std::string GatewaySilentText(const std::string& gateway) {
    if (gateway.empty()) return Tr("PCP/NAT-PMPエラー(既定のゲートウェイがありません)");
    return gateway + Tr("の") + kGatewayWayName + Tr("から応答がありません");
}

WayFound GatewayWay(GatewayProbe& probe, const std::string& before) {
    bool answered = probe.Result().answered;
    Trace("FindWay() gateway", probe.gateway(), answered ? 1 : 0);
    if (answered) return Found(Way::kGateway);
    std::string silent = GatewaySilentText(probe.gateway());
    return Found(Way::kNone, before.empty() ? silent : before + " / " + silent);
}

// Whether the search found the router. At the event pace (the command-line
// clients) a router that answered without a WAN address is the router too:
// behind a carrier's NAT it still maps what it allows, and the cause that
// the ports cannot be reached from outside is named by glb_WanDiagnosis.
bool RouterFound(RouterPace pace) {
    return glb_IgdState == 1 || (pace == RouterPace::kEvents && TakeRouterWithoutWanAddress());
}

void SearchUpnp(RouterPace pace, GatewayProbe* probe) {
    if (glb_IgdState != 0) return;
    if (!probe || pace != RouterPace::kEvents) {
        UPnpInit(pace);
        return;
    }
    UPnpInit(pace, [probe] { return probe->AnsweredAndHeadStartOver(kGatewayHeadStartMs); });
}

}  // namespace

WayChoice ReadWayChoice(const std::string& setting) {
    if (strcasecmp(setting.c_str(), "upnp") == 0) return WayChoice::kUpnpOnly;
    if (strcasecmp(setting.c_str(), "pcp") == 0) return WayChoice::kPcpOnly;
    return WayChoice::kAutomatic;
}

const char* WayName(Way way) {
    return way == Way::kGateway ? kGatewayWayName : kUpnpWayName;
}

WayFound FindWay(WayChoice choice, RouterPace pace) {
    // Chosen alone, the gateway's own answers to the mapping requests say
    // whether it is there.
    if (choice == WayChoice::kPcpOnly) return Found(Way::kGateway);
    if (glb_IgdState == 1) return Found(Way::kUpnpIgd);
    if (choice == WayChoice::kUpnpOnly) {
        SearchUpnp(pace, nullptr);
        return RouterFound(pace) ? Found(Way::kUpnpIgd) : Found(Way::kNone, glb_IgdMessage);
    }
    GatewayProbe probe;
    SearchUpnp(pace, &probe);
    if (!RouterFound(pace)) return GatewayWay(probe, glb_IgdMessage);
    probe.Stop();
    return Found(Way::kUpnpIgd);
}

std::string FoundRouterAddress() {
    if (glb_IgdState == 1) return glb_RouterHost;
    return pcp::ChosenGateway(pcp::Family::kIpv4);
}

Way LastWayUsed() {
    return g_wayUsed;
}

void RecordWayUsed(Way way) {
    g_wayUsed = way;
}

void ResetWayUsedForTests() {
    g_wayUsed = Way::kNone;
}

}  // namespace portmap
