// Whole runs without a display, in-process: the runs that need a window end
// with the usage line, and batch runs go from the command line through the
// console's timer loop to the exit code, against a fake router found by a
// fake SSDP search on loopback.
#include "app/console/console_run.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "portmap/pinhole_openings.h"
#include "app/commands/port_commands.h"
#include "app/commands/router_protocol.h"
#include "app/ipv6_setting.h"
#include "app/settings_keys.h"
#include "app/windows/usage.h"
#include "pcp/kept_mappings.h"
#include "platform/charset.h"
#include "platform/termination.h"
#include "portmap/gateway_mapping.h"
#include "portmap/opening_store.h"
#include "tests/app/app_test_base.h"
#include "tests/support/fake_pcp_gateway.h"
#include "tests/support/fake_ssdp_network.h"
#include "tests/support/poll_until.h"
#include "upnp/device_description.h"
#include "upnp/pinhole.h"
#include "upnp/ssdp_searcher.h"

namespace {

constexpr char kIp[] = "urn:schemas-upnp-org:service:WANIPConnection:1";
constexpr char kLanAddress[] = "192.168.0.10";

class ConsoleRunTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        ResetLocal();
        SetSessionSsdpTargetForTests(network_.Target());
        // /keep keeps IPv6 by default; these runs never look at the real link.
        glb_Settings.Set(kIpv6SettingKey, "off");
    }
    void TearDown() override {
        ResetLocal();
        platform::ResetTerminationForTests();
        AppTest::TearDown();
    }
    static void ResetLocal() {
        ResetDeviceDescriptionForTests();
        ResetSsdpForTests();
    }

    // A router that answers the search and tells its WAN address; unless
    // it accepts, it refuses every action after that.
    void AddRouter(bool accepts) {
        igd_ = std::make_unique<FakeIgd>();
        if (!accepts) {
            igd_->QueueAnswer(IgdScenario::kNormal, "GetExternalIPAddress",
                              {{"NewExternalIPAddress", FakeIgd::kExternalAddress}});
            igd_->AnswerActions(IgdScenario::kErrorStatus, "AddPortMapping", {});
        }
        network_.Answer(kIp, SsdpAnswer(kIp, igd_->Location(), "dev-0"));
    }

    int Run(const std::vector<std::string>& args) {
        return RunOnConsole(args, {out_, err_, in_, false});
    }

    // A router that keeps every mapping, found by the search.
    void AddKeepingRouter() {
        igd_ = std::make_unique<FakeIgd>();
        igd_->QueueAnswer(IgdScenario::kNormal, "GetExternalIPAddress",
                          {{"NewExternalIPAddress", FakeIgd::kExternalAddress}});
        // Every later action: the entry points here, with its lease.
        igd_->AnswerActions(IgdScenario::kNormal, "GetSpecificPortMappingEntry",
                            {{"NewInternalPort", "8000"},
                             {"NewInternalClient", kLanAddress},
                             {"NewLeaseDuration", "3600"}});
        network_.Answer(kIp, SsdpAnswer(kIp, igd_->Location(), "dev-0"));
    }
    // Runs /keep and asks it to end once done() holds, unless it ended by
    // itself; it is asked to end after 30 s in any case, and the test then
    // fails naming what did not come.
    int RunKeepUntil(const std::vector<std::string>& args, const std::string& what,
                     const std::function<bool()>& done) {
        std::atomic<bool> ended{false};
        ::testing::AssertionResult came = ::testing::AssertionSuccess();
        std::thread stopper([&] {
            came = PollUntil(what, 30000, [&] { return ended || done(); });
            if (!ended) platform::RequestTermination();
        });
        int code = Run(args);
        ended = true;
        stopper.join();
        EXPECT_TRUE(came);
        return code;
    }

    FakeSsdpNetwork network_;
    std::ostringstream out_;
    std::ostringstream err_;
    std::istringstream in_;
};

TEST_F(ConsoleRunTest, RunsThatNeedAWindowEndWithTheUsageLine) {
    const std::vector<std::vector<std::string>> runs = {{}, {"debug"}, {"/wizard"}, {"/hide"}};
    for (const std::vector<std::string>& args : runs) {
        SCOPED_TRACE(args.empty() ? "" : args[0]);
        err_.str("");
        EXPECT_EQ(2, Run(args));
        EXPECT_EQ(platform::Cp932ToUtf8(NoDisplayLine()), err_.str());
    }
    EXPECT_EQ("", out_.str());
    EXPECT_EQ(0, network_.SearchesAfterWaiting(1, 0));
}

TEST_F(ConsoleRunTest, SetupMakesTheLaunchersAndEndsWithZero) {
    EXPECT_EQ(kExitSetupDone, Run({"/setup"}));
    EXPECT_TRUE(scratch_.Exists(u8"Desktop/ポート閉鎖(ALL).desktop"));
    EXPECT_EQ(0, network_.SearchesAfterWaiting(1, 0));
}

TEST_F(ConsoleRunTest, ABadPortEndsAsFailedWithItsMessage) {
    EXPECT_EQ(kExitBatchFailed, Run({"/open", "abc", "TCP"}));
    EXPECT_EQ(u8"①ポート番号が無効です(1-65535)：abc\n", err_.str());
    EXPECT_EQ("", out_.str());
}

// A failure that shows no message of its own (close-all finds no router)
// still says why, on one line.
TEST_F(ConsoleRunTest, ASilentFailureSaysWhyOnOneLine) {
    EXPECT_EQ(kExitBatchFailed, Run({"/closeall_hide"}));
    EXPECT_EQ(u8"IGDエラー3(ルーター反応なし)\n", err_.str());
    EXPECT_EQ("", out_.str());
}

TEST_F(ConsoleRunTest, HiddenOpenFindsTheRouterMapsThePortsAndEndsDone) {
    AddRouter(true);
    EXPECT_EQ(kExitBatchDone, Run({"/open_hide", "8000-8001", "TCP", "8000", kLanAddress}));
    EXPECT_EQ((std::vector<std::string>{"8000", "8001"}),
              Sent("AddPortMapping", "NewExternalPort"));
    EXPECT_EQ((std::vector<std::string>(2, kLanAddress)),
              Sent("AddPortMapping", "NewInternalClient"));
    EXPECT_EQ("", err_.str());
    EXPECT_EQ("", out_.str());
}

TEST_F(ConsoleRunTest, RefusedOpenSaysSoAndEndsFailed) {
    AddRouter(false);
    EXPECT_EQ(kExitBatchFailed, Run({"/open_hide", "8000", "TCP", "8000", kLanAddress}));
    // The router was asked, and said no (once for each transport tried).
    EXPECT_FALSE(Sent("AddPortMapping", "NewExternalPort").empty());
    EXPECT_EQ(0u, err_.str().find(u8"ポート開放に失敗しました\n")) << err_.str();
}

// The router answers and describes itself but names no WAN address, as
// miniupnpd does behind a carrier's NAT: it is not called "not found".
TEST_F(ConsoleRunTest, RouterWithoutAWanAddressIsNamedAsFound) {
    igd_ = std::make_unique<FakeIgd>();
    igd_->AnswerActions(IgdScenario::kNormal, "GetExternalIPAddress",
                        {{"NewExternalIPAddress", ""}});
    network_.Answer(kIp, SsdpAnswer(kIp, igd_->Location(), "dev-0"));
    EXPECT_EQ(kExitBatchFailed, Run({"/open_hide", "8000", "TCP", "8000", kLanAddress}));
    std::string err = err_.str();
    EXPECT_EQ(0u,
              err.find(u8"ポート開放に失敗しました\n\nルーターは見つかりました(FakeIgd 127.0.0.1)"))
        << err;
    EXPECT_NE(std::string::npos, err.find(u8"キャリアグレードNAT")) << err;
    EXPECT_EQ(std::string::npos, err.find(u8"ルーターが見つかりません")) << err;
    EXPECT_TRUE(Sent("AddPortMapping", "NewExternalPort").empty());
}

// /keep: the same input checks as /open, before the router is asked.
TEST_F(ConsoleRunTest, KeepRefusesBadInputNamingIt) {
    struct Row {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Row> rows = {
        // The port lists and the protocol get the open command's messages.
        {{"/keep", "abc", "TCP"}, "①ポート番号が無効です(1-65535)：abc"},
        {{"/keep", "8000", "SCTP", "8000", kLanAddress},
         "プロトコルは TCP か UDP を指定してください：SCTP"},
        {{"/keep", "8000,70000", "TCP", "8000,70000", kLanAddress},
         "①ポート番号が無効です(1-65535)：70000"},
        {{"/keep", "8000,,8002", "UDP", "8000,,8002", kLanAddress},
         "①ポート番号に空の項目があります(8000,,8002)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args[1] + " " + row.args[2]);
        err_.str("");
        EXPECT_EQ(kExitBatchFailed, Run(row.args));
        EXPECT_NE(std::string::npos, err_.str().find(platform::Cp932ToUtf8(row.message)))
            << err_.str();
    }
    EXPECT_EQ(0, network_.SearchesAfterWaiting(1, 0));
}

// Opens, keeps until a termination request, deletes what it opened, ends
// with 1; every event is one timestamped line on standard error.
TEST_F(ConsoleRunTest, KeepOpensUntilAskedToEndThenDeletesAndEndsDone) {
    AddKeepingRouter();
    int code =
        RunKeepUntil({"/keep", "8000-8001", "TCP", "8000", kLanAddress, "Game"}, "both ports added",
                     [&] { return Sent("AddPortMapping", "NewExternalPort").size() == 2; });
    EXPECT_EQ(kExitBatchDone, code) << err_.str();
    EXPECT_EQ((std::vector<std::string>{"8000", "8001"}),
              Sent("AddPortMapping", "NewExternalPort"));
    EXPECT_EQ((std::vector<std::string>{"3600", "3600"}),
              Sent("AddPortMapping", "NewLeaseDuration"));
    EXPECT_EQ((std::vector<std::string>{"8000", "8001"}),
              Sent("DeletePortMapping", "NewExternalPort"));
    std::istringstream lines(err_.str());
    std::vector<std::string> events;
    for (std::string line; std::getline(lines, line);) {
        EXPECT_EQ(' ', line.size() > 19 ? line[19] : '?') << "timestamp then text: " << line;
        events.push_back(line.substr(20));
    }
    ASSERT_EQ(4u, events.size()) << err_.str();
    EXPECT_EQ(
        0u, events[0].find(u8"ルーターのポートを開放しました(Port=8000/TCP, LAN=192.168.0.10:8000, "
                           u8"リース=3600秒)"))
        << events[0];
    EXPECT_EQ(0u, events[3].find(u8"ルーターのポートを閉じました(Port=8001/TCP)")) << events[3];
}

TEST_F(ConsoleRunTest, KeepWhoseFirstOpenIsRefusedEndsFailed) {
    AddRouter(false);
    EXPECT_EQ(kExitBatchFailed, Run({"/keep", "8000", "TCP", "8000", kLanAddress}));
    EXPECT_NE(std::string::npos,
              err_.str().find(u8"ルーターのポート開放に失敗しました(Port=8000/TCP)"))
        << err_.str();
    EXPECT_TRUE(Sent("DeletePortMapping", "NewExternalPort").empty()) << "nothing was opened";
}

// /keep with 設定/IPv6: each port is kept open for the IPv6 address too, on
// the router's IPv6 firewall (a second fake router plays it), with the
// pinhole lease of the settings; the exit code follows both families. A
// refused or failed IPv6 start ends the run with 2 and deletes what the
// IPv4 family opened.
struct KeepIpv6Row {
    const char* name;
    const char* setting;
    const char* address;  // 設定/IPv6Address
    const char* pinholeLease;
    bool firewallAccepts;
    int wantExit;
    std::vector<std::string> wantLeaseTimes;  // AddPinhole's LeaseTime
    bool wantIpv4Deleted;
    const char* wantText;
};

constexpr char kIpv6[] = "2001:db8::2";

const KeepIpv6Row kKeepIpv6Rows[] = {
    {"Off",
     "off",
     kIpv6,
     "",
     true,
     1,
     {},
     true,
     u8" ルーターのポートを開放しました(Port=8000/TCP, LAN=192.168.0.10:8000, リース=3600秒)"},
    {"On",
     "on",
     kIpv6,
     "",
     true,
     1,
     {"3600"},
     true,
     u8"IPv6: ルーターのポートを閉じました(Port=8000/TCP)"},
    {"ShortLease",
     "on",
     kIpv6,
     "30",
     true,
     1,
     {"30"},
     true,
     u8"IPv6: ルーターのポートを開放しました(Port=8000/TCP, LAN=[2001:db8::2]:8000, リース=30秒)"},
    {"LeaseOutOfRange",
     "on",
     kIpv6,
     "29",
     true,
     1,
     {"3600"},
     true,
     u8"IPv4: ルーターのポートを開放しました(Port=8000/TCP"},
    {"Refused",
     "on",
     kIpv6,
     "",
     false,
     2,
     {"3600"},
     true,
     u8"IPv6: ルーターのポート開放に失敗しました(Port=8000/TCP)"},
    {"AddressNotHere",
     "on",
     "2001:db8::99",
     "",
     true,
     2,
     {},
     false,
     u8"IPv6: IPv6アドレスがこのコンピューターにありません: 2001:db8::99"},
    {"Invalid", "yes", kIpv6, "", true, 2, {}, false, u8"設定/IPv6の値が無効です"},
};

class KeepIpv6Test : public ConsoleRunTest, public ::testing::WithParamInterface<KeepIpv6Row> {};

TEST_P(KeepIpv6Test, FollowsBothFamilies) {
    const KeepIpv6Row& row = GetParam();
    AddKeepingRouter();
    FakeIgd firewall(kIpv6FirewallType);
    firewall.AnswerActions(row.firewallAccepts ? IgdScenario::kNormal : IgdScenario::kErrorStatus,
                           "AddPinhole", {{"UniqueID", "7"}});
    glb_Settings.Set(kIpv6SettingKey, row.setting);
    glb_Settings.Set(kIpv6AddressKey, row.address);
    glb_Settings.Set(key::kPinholeLease, row.pinholeLease);
    SetPinholeServiceForTests(firewall.ControlUrl(), kIpv6, "127.0.0.1");
    bool off = std::string(row.setting) == "off";
    int code =
        RunKeepUntil({"/keep", "8000", "TCP", "8000", kLanAddress}, "the first request", [&] {
            if (off) return !Sent("AddPortMapping", "NewExternalPort").empty();
            return !firewall.ActionRequests().empty();
        });
    EXPECT_EQ(row.wantExit, code) << err_.str();
    // The leases asked by the opens and renewals; a deletion first asks
    // AddPinhole with a minute's lease for the id that holds the port.
    std::vector<std::string> leases;
    bool deletedPinhole = false;
    for (const FakeRequest& request : firewall.ActionRequests()) {
        if (request.body.find("AddPinhole") != std::string::npos)
            leases.push_back(SoapArgument(request.body, "LeaseTime"));
        if (request.body.find("DeletePinhole") == std::string::npos) continue;
        deletedPinhole = true;
        ASSERT_FALSE(leases.empty());
        EXPECT_EQ("60", leases.back());
        leases.pop_back();
    }
    EXPECT_EQ(row.wantLeaseTimes, leases);
    EXPECT_EQ(row.wantExit == 1 && !leases.empty(), deletedPinhole);
    EXPECT_EQ(row.wantIpv4Deleted, !Sent("DeletePortMapping", "NewExternalPort").empty());
    EXPECT_NE(std::string::npos, err_.str().find(row.wantText)) << err_.str();
    if (off) {
        EXPECT_EQ(std::string::npos, err_.str().find("IPv")) << err_.str();
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, KeepIpv6Test, ::testing::ValuesIn(kKeepIpv6Rows),
                         [](const ::testing::TestParamInfo<KeepIpv6Row>& info) {
                             return std::string(info.param.name);
                         });

// /keep through a gateway that speaks NAT-PMP only: NAT-PMP has no IPv6, so
// the IPv6 half is not offered, said once, and the run keeps IPv4 alone and
// ends as it would without IPv6. The LAN address is another loopback one, the
// address the fake IPv4 gateway maps to.
TEST_F(ConsoleRunTest, KeepThroughANatPmpOnlyGatewayLeavesIpv6NotOffered) {
    FakePcpGateways gateways;
    glb_Settings.Set(key::kRouterProtocol, "pcp");
    glb_Settings.Set(kIpv6SettingKey, "on");
    glb_Settings.Set(kIpv6AddressKey, "::1");
    int code =
        RunKeepUntil({"/keep", "8000-8001", "TCP", "8000-8001", "127.0.0.2"}, "both IPv4 mappings",
                     [&] { return gateways.ipv4.Mappings().size() == 2; });
    EXPECT_EQ(kExitBatchDone, code) << err_.str();
    EXPECT_TRUE(gateways.ipv4.Mappings().empty()) << "deleted at the stop";
    EXPECT_EQ(1u, gateways.ipv6.Requests().size()) << "asked once, never again for the second port";
    std::string err = err_.str();
    std::string notOffered = u8"IPv6: ゲートウェイはPCP(バージョン2)に対応していません";
    size_t said = err.find(notOffered);
    EXPECT_NE(std::string::npos, said) << err;
    EXPECT_EQ(std::string::npos, err.find(notOffered, said + 1)) << "said once: " << err;
    EXPECT_EQ(std::string::npos, err.find(u8"失敗")) << err;
    EXPECT_EQ(std::string::npos, err.find(u8"閉じられません")) << err;
    EXPECT_NE(std::string::npos, err.find(u8" ルーターのポートを閉じました(Port=8001/TCP)")) << err;
}

// /closeall_hide closes every kept IPv6 opening of this computer, pinholes
// and IPv6 PCP mappings alike, whatever 設定/IPv6 says; with nothing kept and
// IPv6 off it ends exactly as before. A kept opening that stays open is named
// and ends the run with 2, also when 設定/Protocol keeps its router out of
// reach. The UPnP router lists no mappings; the IPv6 firewall and the IPv6
// PCP gateway are fakes on loopback.
enum class Kept { kNone, kAccepted, kRefused, kLapsed };

struct CloseAllIpv6Row {
    const char* name;
    const char* setting;   // 設定/IPv6
    const char* protocol;  // 設定/Protocol
    const char* address;   // 設定/IPv6Address, the address the firewall is asked from
    Kept pinhole;          // a kept pinhole for [2001:db8::2]:8000, and its deletion
    Kept mapping;          // a kept IPv6 PCP mapping for [::1]:9000, and its deletion
    int wantExit;
    size_t wantPinholeDeletes;
    size_t wantMappingDeletes;
    bool wantPinholeKept;  // still in the kept openings afterwards
    bool wantMappingKept;
    std::vector<std::string> wantInErr;  // empty: standard error stays empty
};

constexpr char kPinholeAddress[] = "2001:db8::2";

const CloseAllIpv6Row kCloseAllIpv6Rows[] = {
    {"NothingKeptIpv6Off", "", "", "", Kept::kNone, Kept::kNone, 1, 0, 0, false, false, {}},
    {"PinholeKeptIpv6Off",
     "off",
     "",
     "",
     Kept::kAccepted,
     Kept::kNone,
     1,
     1,
     0,
     false,
     false,
     {u8"IPv6: ピンホールを閉じました [2001:db8::2]:8000(TCP)"}},
    {"MappingKeptIpv6Off",
     "off",
     "",
     "",
     Kept::kNone,
     Kept::kAccepted,
     1,
     0,
     1,
     false,
     false,
     {u8"IPv6: PCP 削除成功("}},
    {"BothKeptAutomatic",
     "",
     "auto",
     "",
     Kept::kAccepted,
     Kept::kAccepted,
     1,
     1,
     1,
     false,
     false,
     {u8"IPv6: ピンホールを閉じました [2001:db8::2]:8000(TCP)", u8"IPv6: PCP 削除成功("}},
    {"PinholeRefused",
     "off",
     "",
     "",
     Kept::kRefused,
     Kept::kAccepted,
     2,
     1,
     1,
     true,
     false,
     {u8"ピンホールを閉じられませんでした", u8"[2001:db8::2]:8000(TCP) DeletePinholeエラー",
      u8"IPv6: PCP 削除成功("}},
    {"PinholeRouterOutOfReach",
     "on",
     "",
     "2001:db8::99",
     Kept::kAccepted,
     Kept::kNone,
     2,
     0,
     0,
     true,
     false,
     {u8"[2001:db8::2]:8000(TCP) IPv6アドレスがこのコンピューターにありません"}},
    {"MappingRefused",
     "off",
     "",
     "",
     Kept::kNone,
     Kept::kRefused,
     2,
     0,
     1,
     false,
     true,
     {u8"PCP 削除エラー(", u8"(9000)"}},
    {"PcpOnlyNamesThePinholesItCannotReach",
     "off",
     "pcp",
     "",
     Kept::kAccepted,
     Kept::kAccepted,
     2,
     0,
     1,
     true,
     false,
     {u8"IPv6: 設定/ProtocolがPCP/NAT-PMPだけなので、UPnPで開いたピンホールを閉じられません "
      u8"[2001:db8::2]:8000(TCP)",
      u8"IPv6: PCP 削除成功("}},
    {"PcpOnlyWithALapsedPinholeEndsAsBefore",
     "off",
     "pcp",
     "",
     Kept::kLapsed,
     Kept::kNone,
     1,
     0,
     0,
     true,
     false,
     {}},
    {"UpnpOnlyNamesTheMappingsItCannotReach",
     "off",
     "upnp",
     "",
     Kept::kNone,
     Kept::kAccepted,
     2,
     0,
     0,
     false,
     true,
     {u8"IPv6: 設定/ProtocolがUPnPだけなので、PCPで開放したIPv6のポートを閉じられません "
      u8"[::1]:9000(TCP)"}},
    {"InvalidSettingStillCloses",
     "yes",
     "",
     "",
     Kept::kAccepted,
     Kept::kNone,
     2,
     1,
     0,
     false,
     false,
     {u8"設定/IPv6の値が無効です（onかoffを指定してください）: yes",
      u8"IPv6: ピンホールを閉じました [2001:db8::2]:8000(TCP)"}},
    {"InvalidSettingNothingKept",
     "yes",
     "",
     "",
     Kept::kNone,
     Kept::kNone,
     2,
     0,
     0,
     false,
     false,
     {u8"設定/IPv6の値が無効です（onかoffを指定してください）: yes\n"}},
};

class CloseAllIpv6Test : public ConsoleRunTest,
                         public ::testing::WithParamInterface<CloseAllIpv6Row> {
  protected:
    static void Keep(const portmap::KeptOpening& opening) {
        std::string error;
        ASSERT_TRUE(portmap::UpdateKeptOpenings(
            portmap::KeptOpeningsPath(),
            [&](portmap::KeptOpenings& kept) { kept.records.push_back(opening); }, &error))
            << error;
    }
    static void KeepPinhole(bool lapsed) {
        portmap::KeptOpening pinhole;
        pinhole.way = portmap::OpeningWay::kPinhole;
        pinhole.family = AddressFamily::kIpv6;
        pinhole.uniqueId = "7";
        pinhole.externalPort = pinhole.lanPort = 8000;
        pinhole.lanAddress = kPinholeAddress;
        pinhole.lease = 86400;
        pinhole.made = lapsed ? 1000 : static_cast<int64_t>(std::time(nullptr));
        Keep(pinhole);
    }
    static void KeepMapping() {
        portmap::KeptOpening mapping;
        mapping.way = portmap::OpeningWay::kPcp;
        mapping.family = AddressFamily::kIpv6;
        mapping.externalPort = 9000;
        mapping.lanPort = 9000;
        mapping.lanAddress = "::1";
        mapping.gateway = "::1";
        mapping.nonce = pcp::NewNonce();
        mapping.lease = 86400;
        mapping.made = static_cast<int64_t>(std::time(nullptr));
        Keep(mapping);
    }
};

TEST_P(CloseAllIpv6Test, ClosesEveryKeptIpv6Opening) {
    const CloseAllIpv6Row& row = GetParam();
    igd_ = std::make_unique<FakeIgd>();
    igd_->QueueAnswer(IgdScenario::kNormal, "GetExternalIPAddress",
                      {{"NewExternalIPAddress", FakeIgd::kExternalAddress}});
    igd_->AnswerActions(IgdScenario::kErrorStatus, "GetGenericPortMappingEntry", {});
    network_.Answer(kIp, SsdpAnswer(kIp, igd_->Location(), "dev-0"));
    FakeIgd firewall(kIpv6FirewallType);
    // The close asks AddPinhole again for the id that holds the port, then
    // deletes that id; a refused row refuses the deletion.
    if (row.pinhole == Kept::kRefused)
        firewall.QueueAnswer(IgdScenario::kNormal, "AddPinhole", {{"UniqueID", "7"}});
    firewall.AnswerActions(
        row.pinhole == Kept::kRefused ? IgdScenario::kErrorStatus : IgdScenario::kNormal,
        "DeletePinhole", {{"UniqueID", "7"}});
    // A named address is looked up for real: one not on this computer is out of reach.
    if (std::string(row.address).empty())
        SetPinholeServiceForTests(firewall.ControlUrl(), kPinholeAddress, "127.0.0.1");
    FakePcpGateway gateway;
    FakePcpGateway gateway6(true);
    PcpGatewayScript script;
    script.speaksPcp = true;
    script.result = row.mapping == Kept::kRefused ? pcp::kPcpNotAuthorized : 0;
    gateway6.SetScript(script);
    pcp::SetGatewayForTests("127.0.0.1", gateway.port(), "::1", gateway6.port());
    glb_Settings.Set(kIpv6SettingKey, row.setting);
    glb_Settings.Set(key::kRouterProtocol, row.protocol);
    glb_Settings.Set(kIpv6AddressKey, row.address);
    if (row.pinhole != Kept::kNone) KeepPinhole(row.pinhole == Kept::kLapsed);
    if (row.mapping != Kept::kNone) KeepMapping();

    EXPECT_EQ(row.wantExit, Run({"/closeall_hide"})) << err_.str();
    size_t pinholeDeletes = 0;
    for (const FakeRequest& request : firewall.ActionRequests())
        pinholeDeletes += request.body.find("DeletePinhole") != std::string::npos ? 1 : 0;
    EXPECT_EQ(row.wantPinholeDeletes, pinholeDeletes);
    EXPECT_EQ(row.wantMappingDeletes, gateway6.Requests().size());
    EXPECT_TRUE(gateway.Requests().empty());
    if (row.wantInErr.empty()) {
        EXPECT_EQ("", err_.str());
    }
    for (const std::string& part : row.wantInErr)
        EXPECT_NE(std::string::npos, err_.str().find(part)) << err_.str();
    // What was deleted is forgotten; what stays open, or was never reached, stays kept.
    portmap::KeptOpenings kept;
    std::string error;
    ASSERT_TRUE(portmap::LoadKeptOpenings(portmap::KeptOpeningsPath(), &kept, &error)) << error;
    bool pinholesLeft = false;
    for (const portmap::KeptOpening& opening : kept.records)
        pinholesLeft = pinholesLeft || opening.way == portmap::OpeningWay::kPinhole;
    EXPECT_EQ(row.wantPinholeKept, pinholesLeft);
    EXPECT_EQ(row.wantMappingKept, pcp::KeptMappingCount(pcp::Family::kIpv6) > 0);
    EXPECT_EQ("", out_.str());
}

INSTANTIATE_TEST_SUITE_P(Rows, CloseAllIpv6Test, ::testing::ValuesIn(kCloseAllIpv6Rows),
                         [](const ::testing::TestParamInfo<CloseAllIpv6Row>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
