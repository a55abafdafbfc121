// sluicectl's commands run in-process against a fake router found by a fake
// SSDP search on loopback, with the settings of a sluice in a scratch folder:
// how a listing ends, the lease a mapping holds, the router behind a
// carrier's NAT, and the one JSON document of a failed run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/ctl/ctl_command.h"
#include "app/ctl/ctl_main.h"
#include "app/ctl/ctl_session.h"
#include "foundation/settings.h"
#include "tests/ctl/ctl_run.h"
#include "tests/support/poll_until.h"
#include "tests/foundation/scratch_folder.h"
#include "tests/support/fake_igd.h"
#include "tests/support/fake_ssdp_network.h"
#include "upnp/device_description.h"
#include "upnp/igd_session.h"
#include "upnp/port_mapping.h"
#include "upnp/ssdp_searcher.h"

namespace {

constexpr char kIp[] = "urn:schemas-upnp-org:service:WANIPConnection:1";
// The address this computer reaches the router on loopback from: the one
// sluicectl maps to without --to.
constexpr char kThisComputer[] = "127.0.0.1";

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

bool Has(const nlohmann::json& text, const std::string& part) {
    return text.is_string() && Has(text.get<std::string>(), part);
}

// One answer of the router to a listing request.
struct ListAnswer {
    enum Kind { kEntry, kFault, kStatus, kSilent } kind;
    int number;  // the entry's port, the UPnP error code or the HTTP status
};

class CtlRouterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Reset();
        SetSluiceFolderForTests(scratch_.Path() + "/");
        // Each action sent once.
        scratch_.Write("sluice.ini", "[設定]\r\nモード=1\r\n");
        SetSessionSsdpTargetForTests(network_.Target());
    }
    void TearDown() override {
        SetSluiceFolderForTests("");
        Reset();
    }
    static void Reset() {
        ResetIgdSessionForTests();
        ResetDeviceDescriptionForTests();
        ResetSsdpForTests();
        ResetPortMappingForTests();
        ResetSettingsForTests();
    }

    // A router the search finds; it answers every action it has no queued
    // answer for with status 200.
    void AddRouter() {
        igd_ = std::make_unique<FakeIgd>();
        network_.Answer(kIp, SsdpAnswer(kIp, igd_->Location(), "dev-0"));
    }
    // The WAN address query of the next run's search ("": none reported).
    void NextWanAddress(const std::string& address = FakeIgd::kExternalAddress) {
        igd_->QueueAnswer(IgdScenario::kNormal, "GetExternalIPAddress",
                          {{"NewExternalIPAddress", address}});
    }
    void Queue(const ListAnswer& answer) {
        switch (answer.kind) {
            case ListAnswer::kEntry:
                igd_->QueueAnswer(IgdScenario::kNormal, "GetGenericPortMappingEntry",
                                  Entry(answer.number, "0"));
                break;
            case ListAnswer::kFault:
                Fault(answer.number);
                break;
            case ListAnswer::kStatus:
                igd_->Server().Enqueue(ShapeAnswer(IgdScenario::kNormal, answer.number, ""));
                break;
            case ListAnswer::kSilent:
                igd_->Server().Enqueue(ShapeAnswer(IgdScenario::kSilent, 200, ""));
                break;
        }
    }
    void Fault(int code) {
        igd_->Server().Enqueue(ShapeAnswer(IgdScenario::kNormal, 500, SoapFaultBody(code, "x")));
    }
    static SoapOutputs Entry(int port, const std::string& lease) {
        return {{"NewRemoteHost", ""},
                {"NewExternalPort", std::to_string(port)},
                {"NewProtocol", "TCP"},
                {"NewInternalPort", std::to_string(port)},
                {"NewInternalClient", kThisComputer},
                {"NewEnabled", "1"},
                {"NewPortMappingDescription", "Sluice" + std::to_string(port) + "T"},
                {"NewLeaseDuration", lease}};
    }
    // The requests of one action the router received.
    size_t Sent(const std::string& action) const {
        size_t count = 0;
        for (const FakeRequest& request : igd_->ActionRequests()) {
            if (Has(request.Header("SOAPAction"), "#" + action)) ++count;
        }
        return count;
    }

    CtlRun Ctl(const std::vector<std::string>& args) {
        CtlRun run = RunCtl(args);
        ResetIgdSessionForTests();
        SetSessionSsdpTargetForTests(network_.Target());
        return run;
    }

    ScratchFolder scratch_;
    FakeSsdpNetwork network_;
    std::unique_ptr<FakeIgd> igd_;
};

// Only UPnP error 713 ends the router's table; anything else that ends it
// early makes list and close --all fail with the router's error, and the
// JSON document carries what was read and done before.
TEST_F(CtlRouterTest, ListingEndsOnlyWhereTheRouterSaysItDoes) {
    struct Case {
        const char* name;
        std::vector<ListAnswer> answers;
        int code;
        size_t read;
        const char* said;  // in the error
    };
    const Case cases[] = {
        {"EndsOn713",
         {{ListAnswer::kEntry, 8000}, {ListAnswer::kEntry, 8001}, {ListAnswer::kFault, 713}},
         0,
         2,
         ""},
        {"EmptyTable", {{ListAnswer::kFault, 713}}, 0, 0, ""},
        {"FaultAtIndexZero", {{ListAnswer::kFault, 501}}, 1, 0, u8"UPnPエラー501"},
        {"OtherFaultAfterOne",
         {{ListAnswer::kEntry, 8000}, {ListAnswer::kFault, 714}},
         1,
         1,
         u8"UPnPエラー714"},
        {"StatusWithoutFault",
         {{ListAnswer::kEntry, 8000}, {ListAnswer::kStatus, 503}},
         1,
         1,
         "HTTP 503"},
        {"NoAnswer", {{ListAnswer::kSilent, 0}}, 1, 0, u8"応答しませんでした"},
    };
    AddRouter();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NextWanAddress();
        for (const ListAnswer& answer : c.answers) Queue(answer);
        CtlRun list = Ctl({"list", "--json"});
        EXPECT_EQ(c.code, list.code) << list.err;
        nlohmann::json listed = nlohmann::json::parse(list.out, nullptr, false);
        ASSERT_FALSE(listed.is_discarded()) << list.out;
        if (c.code == 0) {
            EXPECT_TRUE(listed.is_array());
            EXPECT_EQ(c.read, listed.size()) << listed;
            EXPECT_EQ("", list.err);
        } else {
            EXPECT_EQ(c.read, listed["mappings"].size()) << listed;
            EXPECT_TRUE(Has(listed["error"], c.said)) << listed;
            EXPECT_TRUE(Has(list.err, u8"GetGenericPortMappingEntryエラー(")) << list.err;
        }

        NextWanAddress();
        for (const ListAnswer& answer : c.answers) Queue(answer);
        size_t deletes = Sent("DeletePortMapping");
        CtlRun close = Ctl({"close", "--all"});
        EXPECT_EQ(c.code, close.code) << close.err;
        // What was read is closed all the same.
        EXPECT_EQ(c.read, Sent("DeletePortMapping") - deletes);
        EXPECT_EQ(c.code != 0, Has(close.err, u8"その先のマッピングは閉鎖していません"))
            << close.err;
    }
}

// The line of a mapping made tells the lease the router holds for it, read
// back from the router: not the lease asked for.
TEST_F(CtlRouterTest, OpenTellsTheLeaseTheRouterHolds) {
    struct Case {
        const char* name;
        bool reported;
        const char* lease;
        const char* line;
        nlohmann::json json;
    };
    const Case cases[] = {
        {"RouterMadeItAWeek", true, "604800", "lease 604800 s", 604800},
        {"Permanent", true, "0", "permanent", 0},
        {"NotReported", false, "", "lease unknown", nullptr},
    };
    AddRouter();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool json : {false, true}) {
            NextWanAddress();
            igd_->QueueAnswer(IgdScenario::kNormal, "AddPortMapping", {});
            if (c.reported) {
                igd_->QueueAnswer(IgdScenario::kNormal, "GetSpecificPortMappingEntry",
                                  Entry(8000, c.lease));
            } else {
                Fault(714);
            }
            std::vector<std::string> args = {"open", "8000/tcp"};
            if (json) args.push_back("--json");
            CtlRun run = Ctl(args);
            EXPECT_EQ(0, run.code) << run.err;
            if (json) {
                EXPECT_EQ(c.json, nlohmann::json::parse(run.out)[0]["lease_seconds"]) << run.out;
            } else {
                EXPECT_EQ(std::string("opened 8000/tcp  203.0.113.77:8000 -> 127.0.0.1:8000  ") +
                              c.line + "\n",
                          run.out);
            }
        }
    }
}

// With --json a failed run prints one object with "error", and what it did
// before the failure; the message goes to standard error as well.
TEST_F(CtlRouterTest, FailedJsonRunPrintsOneObjectWithTheError) {
    AddRouter();
    NextWanAddress();
    igd_->QueueAnswer(IgdScenario::kNormal, "AddPortMapping", {});
    igd_->QueueAnswer(IgdScenario::kNormal, "GetSpecificPortMappingEntry", Entry(8000, "3600"));
    Fault(718);
    CtlRun open = Ctl({"open", "8000/tcp", "8001/tcp", "--json"});
    EXPECT_EQ(kCtlRouterFailed, open.code);
    nlohmann::json document = nlohmann::json::parse(open.out);
    ASSERT_TRUE(document.is_object()) << document;
    EXPECT_EQ(1u, document["opened"].size()) << document;
    EXPECT_EQ(8000, document["opened"][0]["external_port"]) << document;
    EXPECT_TRUE(Has(document["error"], "8001/TCP")) << document;
    EXPECT_TRUE(Has(document["error"], u8"UPnPエラー718")) << document;
    EXPECT_TRUE(Has(open.err, u8"UPnPエラー718")) << open.err;

    NextWanAddress();
    Fault(714);
    igd_->QueueAnswer(IgdScenario::kNormal, "DeletePortMapping", {});
    CtlRun close = Ctl({"close", "9000/udp", "9001/udp", "--json"});
    EXPECT_EQ(kCtlRouterFailed, close.code);
    document = nlohmann::json::parse(close.out);
    EXPECT_EQ(nlohmann::json::parse(R"([{"protocol": "udp", "external_port": 9001}])"),
              document["closed"])
        << document;
    EXPECT_EQ(nlohmann::json::parse(R"([{"protocol": "udp", "external_port": 9000}])"),
              document["not_closed"])
        << document;
    EXPECT_TRUE(Has(document["error"], "9000/UDP")) << document;

    // Bad usage: nothing was sent, and the document says why.
    CtlRun usage = Ctl({"list", "--json", "--count", "0"});
    EXPECT_EQ(kCtlUsage, usage.code);
    document = nlohmann::json::parse(usage.out);
    EXPECT_EQ(nlohmann::json::value_t::string, document["error"].type()) << document;
    EXPECT_TRUE(Has(document["error"], "0")) << document;
}

TEST_F(CtlRouterTest, NoRouterIsOneJsonObjectToo) {
    CtlRun run = Ctl({"list", "--json"});
    EXPECT_EQ(kCtlNoRouter, run.code);
    nlohmann::json document = nlohmann::json::parse(run.out);
    EXPECT_TRUE(Has(document["error"], u8"ルーターが見つかりません")) << document;
    EXPECT_EQ(1u, document.size()) << document;
}

// A router behind a carrier's NAT reports no WAN address: it is used where it
// allows it, and the reason nothing reaches it from the Internet is named.
TEST_F(CtlRouterTest, RouterWithoutAWanAddressIsUsedWithTheWarning) {
    AddRouter();
    NextWanAddress("");
    igd_->QueueAnswer(IgdScenario::kNormal, "AddPortMapping", {});
    igd_->QueueAnswer(IgdScenario::kNormal, "GetSpecificPortMappingEntry", Entry(8000, "3600"));
    CtlRun open = Ctl({"open", "8000/tcp"});
    EXPECT_EQ(kCtlDone, open.code) << open.err;
    EXPECT_EQ("opened 8000/tcp  :8000 -> 127.0.0.1:8000  lease 3600 s\n", open.out);
    EXPECT_TRUE(Has(open.err, u8"sluicectl: ルーターは見つかりました(")) << open.err;
    EXPECT_TRUE(Has(open.err, u8"キャリアグレードNAT")) << open.err;
    EXPECT_EQ(1u, Sent("AddPortMapping"));

    NextWanAddress("");
    CtlRun info = Ctl({"info", "--json"});
    EXPECT_EQ(kCtlDone, info.code) << info.err;
    nlohmann::json document = nlohmann::json::parse(info.out);
    EXPECT_EQ("127.0.0.1", document["router"]) << document;
    EXPECT_EQ("", document["wan_address"]) << document;
    EXPECT_EQ(kIp, document["service_type"]) << document;

    NextWanAddress("");
    Fault(713);
    CtlRun list = Ctl({"list"});
    EXPECT_EQ(kCtlDone, list.code) << list.err;
    EXPECT_EQ("", list.out);
    EXPECT_TRUE(Has(list.err, u8"キャリアグレードNAT")) << list.err;
}

// keep takes its lease from 設定/KeepLease unless --lease names one, and
// leads each event line with the local date and time; its "opened" lines
// stay the lines open prints.
TEST_F(CtlRouterTest, KeepTakesTheSettingsAndStampsItsEvents) {
    scratch_.Write("sluice.ini", "[設定]\r\nモード=1\r\nKeepLease=300\r\nKeepCheck=10\r\n");
    struct Case {
        std::vector<std::string> args;
        const char* lease;
    };
    const Case cases[] = {
        {{"keep", "8000/tcp"}, "300"},
        {{"keep", "8000/tcp", "--lease", "3600"}, "3600"},
    };
    AddRouter();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lease);
        NextWanAddress();
        igd_->QueueAnswer(IgdScenario::kNormal, "AddPortMapping", {});
        igd_->QueueAnswer(IgdScenario::kNormal, "GetSpecificPortMappingEntry",
                          Entry(8000, c.lease));
        size_t adds = Sent("AddPortMapping");
        // Stopped as systemd stops it, once the mapping was made.
        std::atomic<bool> ended{false};
        std::thread stopper([&] {
            PollUntil(20000, [&] { return ended || Sent("AddPortMapping") != adds; });
            if (!ended) std::raise(SIGTERM);
        });
        CtlRun run = Ctl(c.args);
        ended = true;
        stopper.join();
        EXPECT_EQ(kCtlDone, run.code) << run.out << run.err;
        std::vector<FakeRequest> requests = igd_->ActionRequests();
        std::string asked;
        for (const FakeRequest& request : requests) {
            if (Has(request.Header("SOAPAction"), "#AddPortMapping")) asked = request.body;
        }
        EXPECT_TRUE(Has(asked, std::string(">") + c.lease + "</NewLeaseDuration>")) << asked;
        EXPECT_EQ(0u, run.out.find(std::string("opened 8000/tcp  203.0.113.77:8000 -> "
                                               "127.0.0.1:8000  lease ") +
                                   c.lease + " s\n"))
            << run.out;
        // The stop's line: the date and time, then the event.
        std::string last = run.out.substr(run.out.find('\n') + 1);
        EXPECT_TRUE(std::regex_search(
            last, std::regex("^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} \\S")))
            << run.out;
    }
}

}  // namespace
