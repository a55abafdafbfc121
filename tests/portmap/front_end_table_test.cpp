// One job, open 8000/TCP for this computer's LAN address and close it again,
// done by every front end against the same fake gateways on loopback: the
// switches (/open_hide then /close_hide), /keep until a stop, sluicectl open
// then close, and the keeping engine on the forwarding core (one add, then
// its stop). Each must send the fakes the same requests that make or delete
// a mapping, and end the same way. The gateways: a UPnP router (with an IPv6
// firewall for the pinholes), a PCP gateway of each family, a gateway that
// speaks NAT-PMP only (no IPv6), both a router and a PCP gateway, nothing
// that answers, and a router that reports no WAN address (carrier NAT).
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/console/console_run.h"
#include "app/ctl/ctl_session.h"
#include "app/commands/port_commands.h"
#include "keep/keeping_engine.h"
#include "net/own_ipv6_address.h"
#include "platform/charset.h"
#include "platform/termination.h"
#include "portmap/forwarder.h"
#include "portmap/opening_store.h"
#include "tests/app/app_state.h"
#include "tests/app/app_test_base.h"
#include "tests/ctl/ctl_run.h"
#include "tests/foundation/scratch_folder.h"
#include "tests/support/fake_igd.h"
#include "tests/support/fake_pcp_gateway.h"
#include "tests/support/fake_ssdp_network.h"
#include "tests/support/poll_until.h"
#include "upnp/device_description.h"
#include "upnp/pinhole.h"
#include "upnp/ssdp_searcher.h"

namespace {

constexpr char kIpType[] = "urn:schemas-upnp-org:service:WANIPConnection:1";
constexpr char kRouterLan[] = "192.168.0.10";  // any address: the fake router maps it
constexpr char kLoopbackLan[] = "127.0.0.1";   // the fake gateways map the sender
constexpr char kPinholeAddress[] = "2001:db8::2";
constexpr char kGatewayIpv6[] = "::1";

enum class FrontEnd { kSwitches, kSwitchKeep, kSluicectl, kKeepingEngine };

const char* FrontEndName(FrontEnd frontEnd) {
    switch (frontEnd) {
        case FrontEnd::kSwitches:
            return "switches /open_hide /close_hide";
        case FrontEnd::kSwitchKeep:
            return "switch /keep";
        case FrontEnd::kSluicectl:
            return "sluicectl open, close";
        default:
            return "keeping engine";
    }
}

enum class Gateways { kUpnp, kPcp, kNatPmp, kBoth, kNone, kCarrierNat };

bool HasRouter(Gateways gateways) {
    return gateways == Gateways::kUpnp || gateways == Gateways::kBoth ||
           gateways == Gateways::kCarrierNat;
}

bool HasGateway(Gateways gateways) {
    return gateways == Gateways::kPcp || gateways == Gateways::kNatPmp ||
           gateways == Gateways::kBoth || gateways == Gateways::kNone;
}

// The requests that make or delete a mapping, as each fake received them.
struct Requests {
    std::vector<std::string> router;    // UPnP port mapping actions
    std::vector<std::string> firewall;  // UPnP pinhole actions
    std::vector<std::string> gateway4;  // PCP and NAT-PMP mapping requests
    std::vector<std::string> gateway6;
};

size_t AddsIn(const Requests& requests) {
    size_t adds = 0;
    for (const auto* log :
         {&requests.router, &requests.firewall, &requests.gateway4, &requests.gateway6}) {
        for (const std::string& line : *log) adds += line.find(" add ") != std::string::npos;
    }
    return adds;
}

struct Row {
    const char* name;
    Gateways gateways;
    bool ipv6;
    bool opens;  // whether the job succeeds (IPv6 not offered is no failure)
    Requests want;
    // A router without a WAN address is taken only at the event pace: the
    // switches and /keep find it at the window's pace, refuse it and send
    // nothing.
    bool pausedSendsNothing = false;
};

constexpr char kRouterAdd[] = "AddPortMapping add TCP 8000 -> 192.168.0.10:8000";
constexpr char kRouterDelete[] = "DeletePortMapping TCP 8000";
constexpr char kPinholeAdd[] = "AddPinhole add 6 [2001:db8::2]:8000";
// A pinhole is deleted by the id the router names when asked for it again.
constexpr char kPinholeDelete[] = "DeletePinhole 7";
constexpr char kPcpAdd4[] = "PCP MAP add TCP 8000 from 127.0.0.1 for 8000";
constexpr char kPcpDelete4[] = "PCP MAP delete TCP 8000 from 127.0.0.1";
constexpr char kPcpAdd6[] = "PCP MAP add TCP 8000 from ::1 for 8000";
constexpr char kPcpDelete6[] = "PCP MAP delete TCP 8000 from ::1";
constexpr char kNatPmpAdd[] = "NAT-PMP MAP add TCP 8000 for 8000";
constexpr char kNatPmpDelete[] = "NAT-PMP MAP delete TCP 8000";

const Row kRows[] = {
    {"UpnpIpv4", Gateways::kUpnp, false, true, {{kRouterAdd, kRouterDelete}, {}, {}, {}}},
    {"UpnpIpv6",
     Gateways::kUpnp,
     true,
     true,
     {{kRouterAdd, kRouterDelete}, {kPinholeAdd, kPinholeAdd, kPinholeDelete}, {}, {}}},
    {"PcpIpv4", Gateways::kPcp, false, true, {{}, {}, {kPcpAdd4, kPcpDelete4}, {}}},
    {"PcpIpv6",
     Gateways::kPcp,
     true,
     true,
     {{}, {}, {kPcpAdd4, kPcpDelete4}, {kPcpAdd6, kPcpDelete6}}},
    // The gateway answers PCP with NAT-PMP's "unsupported version"; over
    // IPv6 that is the end: NAT-PMP has no IPv6.
    {"NatPmpIpv4",
     Gateways::kNatPmp,
     false,
     true,
     {{}, {}, {kPcpAdd4, kNatPmpAdd, kNatPmpDelete}, {}}},
    {"NatPmpIpv6",
     Gateways::kNatPmp,
     true,
     true,
     {{}, {}, {kPcpAdd4, kNatPmpAdd, kNatPmpDelete}, {kPcpAdd6}}},
    // The router answers the search: it is used, and the gateway is only probed.
    {"BothIpv4", Gateways::kBoth, false, true, {{kRouterAdd, kRouterDelete}, {}, {}, {}}},
    {"BothIpv6",
     Gateways::kBoth,
     true,
     true,
     {{kRouterAdd, kRouterDelete}, {kPinholeAdd, kPinholeAdd, kPinholeDelete}, {}, {}}},
    // Neither the search nor the gateway's probe is answered: every front
    // end fails without asking for a mapping, in either family.
    {"NoneIpv4", Gateways::kNone, false, false, {}},
    {"NoneIpv6", Gateways::kNone, true, false, {}},
    {"CarrierNatIpv4",
     Gateways::kCarrierNat,
     false,
     true,
     {{kRouterAdd, kRouterDelete}, {}, {}, {}},
     true},
    {"CarrierNatIpv6",
     Gateways::kCarrierNat,
     true,
     true,
     {{kRouterAdd, kRouterDelete}, {kPinholeAdd, kPinholeAdd, kPinholeDelete}, {}, {}},
     true},
};

// The row's name where a failure names the parameter.
void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

std::string RowLan(const Row& row) {
    bool gatewayMaps = row.gateways == Gateways::kPcp || row.gateways == Gateways::kNatPmp;
    return gatewayMaps ? kLoopbackLan : kRouterLan;
}

std::string RowIpv6(const Row& row) {
    return HasRouter(row.gateways) ? kPinholeAddress : kGatewayIpv6;
}

// The action a SOAP request names after '#'.
std::string ActionOf(const FakeRequest& request) {
    std::string soapAction = request.Header("SOAPAction");
    size_t hash = soapAction.find('#');
    if (hash == std::string::npos) return std::string();
    std::string action = soapAction.substr(hash + 1);
    if (!action.empty() && action.back() == '"') action.pop_back();
    return action;
}

// The port mapping actions that make or delete a mapping; lookups are left out.
std::vector<std::string> RouterLines(const FakeIgd* igd) {
    std::vector<std::string> lines;
    if (!igd) return lines;
    for (const FakeRequest& request : igd->ActionRequests()) {
        std::string action = ActionOf(request);
        auto arg = [&request](const char* name) { return SoapArgument(request.body, name); };
        std::string mapping = arg("NewProtocol") + " " + arg("NewExternalPort");
        if (action.rfind("Add", 0) == 0) {
            lines.push_back(action + " add " + mapping + " -> " + arg("NewInternalClient") + ":" +
                            arg("NewInternalPort"));
        } else if (action.rfind("Delete", 0) == 0) {
            lines.push_back(action + " " + mapping);
        }
    }
    return lines;
}

// The pinhole actions that make, renew or delete one; the firewall's status
// and a pinhole's packet count are left out.
std::vector<std::string> FirewallLines(const FakeIgd* firewall) {
    std::vector<std::string> lines;
    if (!firewall) return lines;
    for (const FakeRequest& request : firewall->ActionRequests()) {
        std::string action = ActionOf(request);
        auto arg = [&request](const char* name) { return SoapArgument(request.body, name); };
        if (action == "AddPinhole") {
            lines.push_back(action + " add " + arg("Protocol") + " [" + arg("InternalClient") +
                            "]:" + arg("InternalPort"));
        } else if (action == "UpdatePinhole" || action == "DeletePinhole") {
            lines.push_back(action + " " + arg("UniqueID"));
        }
    }
    return lines;
}

int Get16(const std::string& packet, size_t at) {
    return static_cast<unsigned char>(packet[at]) << 8 | static_cast<unsigned char>(packet[at + 1]);
}

bool NonZero(const std::string& packet, size_t at, size_t size) {
    return packet.substr(at, size).find_first_not_of('\0') != std::string::npos;
}

// A PCP request's client address: dotted when it is an IPv4-mapped one.
std::string PcpClient(const std::string& packet) {
    char text[INET6_ADDRSTRLEN] = "";
    const std::string mapped = std::string(10, '\0') + "\xFF\xFF";
    if (packet.compare(8, 12, mapped) == 0) {
        inet_ntop(AF_INET, packet.data() + 20, text, sizeof text);
    } else {
        inet_ntop(AF_INET6, packet.data() + 8, text, sizeof text);
    }
    return text;
}

// One PCP MAP or NAT-PMP mapping request; "" for NAT-PMP's address request,
// which the probe and the external address query send.
std::string GatewayLine(const std::string& packet) {
    if (packet.size() == 60 && packet[0] == 2 && packet[1] == 1) {
        std::string protocol = packet[36] == 6 ? "TCP" : "UDP";
        std::string mapping =
            protocol + " " + std::to_string(Get16(packet, 40)) + " from " + PcpClient(packet);
        if (!NonZero(packet, 4, 4)) return "PCP MAP delete " + mapping;
        return "PCP MAP add " + mapping + " for " + std::to_string(Get16(packet, 42));
    }
    if (packet.size() == 12 && packet[0] == 0 && (packet[1] == 1 || packet[1] == 2)) {
        std::string mapping =
            std::string(packet[1] == 2 ? "TCP " : "UDP ") + std::to_string(Get16(packet, 4));
        if (!NonZero(packet, 8, 4)) return "NAT-PMP MAP delete " + mapping;
        return "NAT-PMP MAP add " + mapping + " for " + std::to_string(Get16(packet, 6));
    }
    if (packet.size() == 2 && packet[0] == 0 && packet[1] == 0) return std::string();
    return "unknown request of " + std::to_string(packet.size()) + " bytes";
}

std::vector<std::string> GatewayLines(const FakePcpGateway* gateway) {
    std::vector<std::string> lines;
    if (!gateway) return lines;
    for (const std::string& packet : gateway->Requests()) {
        std::string line = GatewayLine(packet);
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

// The fakes of one row for one front end, with a sluice folder of its own:
// the settings file that the switches and sluicectl read, the kept
// openings and the kept gateway mappings.
class Bench {
  public:
    explicit Bench(const Row& row) : row_(row) {
        if (HasRouter(row.gateways)) AddRouter();
        if (HasGateway(row.gateways)) AddGateways();
        SetSluiceFolderForTests(scratch_.Path() + "/");
        NewProcess();
        // The settings file is CP932, as the program writes it; each action
        // is sent once.
        std::string ini = "[設定]\r\nモード=1\r\nIPv6=" + std::string(row.ipv6 ? "on" : "off") +
                          "\r\nIPv6Address=" + RowIpv6(row) + "\r\n";
        scratch_.Write("sluice.ini", ini);
        NewProcess();
    }
    ~Bench() {
        SetSluiceFolderForTests("");
        Forget();
    }
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    // Every process-wide value back at its start and the settings read, as
    // in a fresh run of a program; the router and gateway are found anew.
    void NewProcess() {
        Forget();
        SetAdaptersForTests({}, "");
        LoadSluiceFiles();
        SetSessionSsdpTargetForTests(network_.Target());
        if (firewall_ && row_.ipv6)
            SetPinholeServiceForTests(firewall_->ControlUrl(), kPinholeAddress, "127.0.0.1");
        if (gateways_) {
            pcp::SetGatewayForTests("127.0.0.1", gateways_->ipv4.port(), "::1",
                                    gateways_->ipv6.port());
        }
    }

    Requests Received() const {
        return Requests{RouterLines(igd_.get()), FirewallLines(firewall_.get()),
                        GatewayLines(gateways_ ? &gateways_->ipv4 : nullptr),
                        GatewayLines(gateways_ ? &gateways_->ipv6 : nullptr)};
    }

    int Switches(const std::vector<std::string>& args) {
        std::ostringstream out;
        std::istringstream in;
        int code = RunOnConsole(args, {out, said_, in, false});
        said_ << "(exit " << code << ")\n";
        return code;
    }
    int Sluicectl(const std::vector<std::string>& args) {
        CtlRun run = RunCtl(args);
        said_ << run.err << "(exit " << run.code << ")\n";
        return run.code;
    }
    void Say(const std::string& text) { said_ << text << "\n"; }
    std::string Said() const { return said_.str(); }

  private:
    static void Forget() {
        ResetAppState();
        ResetDeviceDescriptionForTests();
        ResetSsdpForTests();
    }
    void AddRouter() {
        igd_ = std::make_unique<FakeIgd>();
        if (row_.gateways == Gateways::kCarrierNat) {
            igd_->AnswerActions(IgdScenario::kNormal, "GetExternalIPAddress",
                                {{"NewExternalIPAddress", ""}});
        }
        network_.Answer(kIpType, SsdpAnswer(kIpType, igd_->Location(), "dev-0"));
        firewall_ = std::make_unique<FakeIgd>(kIpv6FirewallType);
        firewall_->AnswerActions(IgdScenario::kNormal, "AddPinhole", {{"UniqueID", "7"}});
    }
    void AddGateways() {
        gateways_ = std::make_unique<FakePcpGateways>();
        PcpGatewayScript script;
        script.speaksPcp = row_.gateways == Gateways::kPcp || row_.gateways == Gateways::kBoth;
        script.silent = row_.gateways == Gateways::kNone;
        gateways_->ipv4.SetScript(script);
        gateways_->ipv6.SetScript(script);
    }

    const Row& row_;
    ScratchFolder scratch_;
    FakeSsdpNetwork network_;
    std::unique_ptr<FakeIgd> igd_;
    std::unique_ptr<FakeIgd> firewall_;
    std::unique_ptr<FakePcpGateways> gateways_;
    std::ostringstream said_;
};

struct Outcome {
    bool opened = false;
    bool closed = false;
};

Outcome RunSwitches(Bench& bench, const Row& row) {
    Outcome outcome;
    outcome.opened =
        bench.Switches({"/open_hide", "8000", "TCP", "8000", RowLan(row)}) == kExitBatchDone;
    bench.NewProcess();
    outcome.closed = bench.Switches({"/close_hide", "8000", "TCP"}) == kExitBatchDone;
    return outcome;
}

// /keep runs until a termination request, once the adds wanted are in (or
// 30 s passed); a run that fails ends by itself.
Outcome RunSwitchKeep(Bench& bench, const Row& row, size_t adds) {
    std::atomic<bool> ended{false};
    std::thread stopper([&] {
        PollUntil(30000, [&] { return ended || (adds > 0 && AddsIn(bench.Received()) >= adds); });
        if (!ended) platform::RequestTermination();
    });
    int code = bench.Switches({"/keep", "8000", "TCP", "8000", RowLan(row)});
    ended = true;
    stopper.join();
    return Outcome{code == kExitBatchDone, code == kExitBatchDone};
}

Outcome RunSluicectl(Bench& bench, const Row& row) {
    Outcome outcome;
    outcome.opened = bench.Sluicectl({"open", "8000/tcp", "--to", RowLan(row)}) == 0;
    bench.NewProcess();
    outcome.closed = bench.Sluicectl({"close", "8000/tcp"}) == 0;
    return outcome;
}

portmap::MappingRequest Tcp8000(const std::string& lanAddress) {
    portmap::MappingRequest request;
    request.protocol = "TCP";
    request.externalPort = 8000;
    request.lanAddress = lanAddress;
    request.lanPort = 8000;
    request.description = "Sluice8000T";
    return request;
}

// One engine for a family: opens the port; whether it was opened (or, for
// IPv6, is not offered) goes to *opened.
std::unique_ptr<keep::KeepingEngine> KeepOne(Bench& bench, portmap::Mapper& mapper,
                                             const std::string& lanAddress, bool* opened) {
    auto engine = std::make_unique<keep::KeepingEngine>(
        mapper, [] { return int64_t{1000000}; }, keep::KeepSettings(),
        [&bench](const keep::KeepEvent& event) { bench.Say(platform::Cp932ToUtf8(event.text)); });
    portmap::MapResult first;
    engine->Open(Tcp8000(lanAddress), false, &first);
    *opened = first.status == portmap::MapStatus::kOk ||
              (lanAddress.find(':') != std::string::npos &&
               first.status == portmap::MapStatus::kNotOffered);
    return engine;
}

// The keeping runs' way: the core finds the router at the event pace and
// each family's engine adds the port once, then stops.
Outcome RunKeepingEngine(Bench& bench, const Row& row) {
    portmap::Forwarder forwarder(portmap::WayChoice::kAutomatic, portmap::KeptOpeningsPath());
    const portmap::WayFound& found = forwarder.Find(RouterPace::kEvents);
    if (found.way == portmap::Way::kNone) {
        bench.Say(platform::Cp932ToUtf8(found.text));
        return Outcome();
    }
    Outcome outcome;
    auto ipv4 = KeepOne(bench, *forwarder.Ipv4(), RowLan(row), &outcome.opened);
    ipv4->SetClaims(&forwarder.KeeperClaimsHere());
    std::unique_ptr<keep::KeepingEngine> ipv6;
    if (row.ipv6) {
        portmap::FamilyFound family = forwarder.FindIpv6(RowIpv6(row));
        bool opened = family.state == portmap::FamilyOutcome::kNotOffered;
        if (family.state == portmap::FamilyOutcome::kDone)
            ipv6 = KeepOne(bench, *forwarder.Ipv6(), family.address, &opened);
        outcome.opened = outcome.opened && opened;
    }
    outcome.closed = ipv4->Stop().empty() && (!ipv6 || ipv6->Stop().empty());
    return outcome;
}

Outcome RunFrontEnd(FrontEnd frontEnd, Bench& bench, const Row& row) {
    switch (frontEnd) {
        case FrontEnd::kSwitches:
            return RunSwitches(bench, row);
        case FrontEnd::kSwitchKeep:
            return RunSwitchKeep(bench, row, AddsIn(row.want));
        case FrontEnd::kSluicectl:
            return RunSluicectl(bench, row);
        default:
            return RunKeepingEngine(bench, row);
    }
}

class FrontEndTableTest : public ::testing::TestWithParam<Row> {};

TEST_P(FrontEndTableTest, EveryFrontEndSendsTheSameRequestsAndEndsTheSameWay) {
    const Row& row = GetParam();
    for (FrontEnd frontEnd : {FrontEnd::kSwitches, FrontEnd::kSwitchKeep, FrontEnd::kSluicectl,
                              FrontEnd::kKeepingEngine}) {
        SCOPED_TRACE(FrontEndName(frontEnd));
        Bench bench(row);
        Outcome outcome = RunFrontEnd(frontEnd, bench, row);
        bool paused = frontEnd == FrontEnd::kSwitches || frontEnd == FrontEnd::kSwitchKeep;
        bool sendsNothing = paused && row.pausedSendsNothing;
        Requests want = sendsNothing ? Requests() : row.want;
        Requests got = bench.Received();
        EXPECT_EQ(want.router, got.router) << bench.Said();
        EXPECT_EQ(want.firewall, got.firewall) << bench.Said();
        EXPECT_EQ(want.gateway4, got.gateway4) << bench.Said();
        EXPECT_EQ(want.gateway6, got.gateway6) << bench.Said();
        EXPECT_EQ(row.opens && !sendsNothing, outcome.opened) << bench.Said();
        if (outcome.opened) {
            EXPECT_TRUE(outcome.closed) << bench.Said();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Gateways, FrontEndTableTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
