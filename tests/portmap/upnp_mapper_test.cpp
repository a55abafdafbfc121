// The UPnP IGD mapper against a fake router on loopback: what each answer
// becomes as a typed result, and what goes out on the wire.
#include "portmap/upnp_mapper.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/settings.h"
#include "tests/support/fake_igd.h"
#include "upnp/igd_session.h"
#include "upnp/soap_request.h"

namespace {

using portmap::MappingRequest;
using portmap::MapResult;
using portmap::MapStatus;

constexpr char kIp[] = "urn:schemas-upnp-org:service:WANIPConnection:1";
constexpr char kHere[] = "192.168.0.10";

// Returns the text of the first element whose tag begins with name. It finds "<name", skips to the
// next '>' and cuts at the matching close tag. For example, "<NewProtocol>UDP</NewProtocol>" gives
// "UDP". If no such tag is present, it returns "". Because the match is by prefix, the first tag
// that starts with name wins.
std::string Argument(const std::string& body, const std::string& name) {
    size_t open = body.find("<" + name);
    if (open == std::string::npos) return "";
    size_t start = body.find('>', open) + 1;
    return body.substr(start, body.find("</" + name + ">", start) - start);
}

// The one mapping every test sends: UDP external port 25565 to kHere:25566, with a 604800-second
// (seven-day) lease. The tests compare the wire bodies against these exact numbers.
MappingRequest Request() {
    MappingRequest request;
    request.protocol = "UDP";
    request.externalPort = 25565;
    request.lanAddress = kHere;
    request.lanPort = 25566;
    request.description = "Minecraft";
    request.leaseSeconds = 604800;
    return request;
}

// Outputs of a GetSpecificPortMappingEntry answer whose port and description match Request(). Only
// the internal client and the lease text vary, so a row can choose between our own entry and
// another computer's, and between lease texts.
SoapOutputs Entry(const std::string& client, const std::string& lease) {
    return {{"NewInternalPort", "25566"},
            {"NewInternalClient", client},
            {"NewEnabled", "1"},
            {"NewPortMappingDescription", "Minecraft"},
            {"NewLeaseDuration", lease}};
}

class UpnpMapperTest : public ::testing::Test {
  protected:
    // Clears any session and settings state left by earlier tests, then points the global IGD
    // session at a fresh fake router. The fake must exist before its control URL is read into
    // glb_ControlURL.
    void SetUp() override {
        Reset();
        igd_ = std::make_unique<FakeIgd>();
        glb_IgdState = 1;
        glb_ControlURL = igd_->ControlUrl();
        glb_ServiceType = kIp;
        glb_Settings.SetInt(kTransportModeKey, 1);
    }
    void TearDown() override { Reset(); }
    // Clears both the session and the settings. It runs in SetUp and in TearDown, so each test
    // starts and ends without global state.
    static void Reset() {
        ResetIgdSessionForTests();
        ResetSettingsForTests();
    }
    // Queues an HTTP 500 answer with a SOAP fault body carrying code. This is the shape a router
    // refusal takes, and it is served to whichever action is sent next.
    void QueueFault(int code) {
        igd_->Server().Enqueue(ShapeAnswer(IgdScenario::kNormal, 500, SoapFaultBody(code, "x")));
    }

    std::unique_ptr<FakeIgd> igd_;
    portmap::UpnpMapper mapper_;
};

// The lease granted is the one read back from the entry (604798), not the 604800 requested. Add
// therefore costs two actions: AddPortMapping, then GetSpecificPortMappingEntry.
TEST_F(UpnpMapperTest, AddSendsTheLeaseAsUi4AndReadsTheGrantedLeaseBack) {
    igd_->QueueAnswer(IgdScenario::kNormal, "AddPortMapping", {});
    igd_->QueueAnswer(IgdScenario::kNormal, "GetSpecificPortMappingEntry", Entry(kHere, "604798"));
    MapResult result = mapper_.Add(1, Request());
    EXPECT_EQ(result.status, MapStatus::kOk);
    EXPECT_EQ(result.grantedLease, 604798);
    // Holds the action requests in the order they were sent: index 0 is the add and index 1 is the
    // readback.
    std::vector<FakeRequest> sent = igd_->ActionRequests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(sent[0].body.find("dt:dt=\"ui4\">604800</NewLeaseDuration>"), std::string::npos);
    EXPECT_EQ(Argument(sent[0].body, "NewInternalPort"), "25566");
    EXPECT_EQ(Argument(sent[0].body, "NewInternalClient"), kHere);
    EXPECT_NE(sent[1].Header("SOAPAction").find("#GetSpecificPortMappingEntry"), std::string::npos);
    EXPECT_EQ(Argument(sent[1].body, "NewExternalPort"), "25565");
    EXPECT_EQ(Argument(sent[1].body, "NewProtocol"), "UDP");
}

TEST_F(UpnpMapperTest, AnswersBecomeTypedResults) {
    struct Row {
        const char* name;
        int fault;           // 0: a normal answer with the entry below
        const char* client;  // the entry's internal client
        const char* lease;   // the entry's lease text
        MapStatus check;     // Check's status
        int lease_or_code;   // Check's grantedLease, or its errorCode
    };
    // A lease above 2^31 or one that is not a number still gives kOk, with grantedLease set to -1.
    // An entry whose client is not kHere is a conflict naming that client. Fault 714 means
    // missing; any other fault is a refusal carrying its code.
    const std::vector<Row> rows = {
        {"ours", 0, kHere, "3599", MapStatus::kOk, 3599},
        {"permanent", 0, kHere, "0", MapStatus::kOk, 0},
        {"a lease beyond 2^31", 0, kHere, "99999999999", MapStatus::kOk, -1},
        {"a lease that is no number", 0, kHere, "12x", MapStatus::kOk, -1},
        {"another computer's", 0, "192.168.0.99", "0", MapStatus::kConflict, 0},
        {"no such entry", 714, "", "", MapStatus::kMissing, 714},
        {"another refusal", 501, "", "", MapStatus::kRefused, 501},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.fault)
            QueueFault(row.fault);
        else
            igd_->QueueAnswer(IgdScenario::kNormal, "GetSpecificPortMappingEntry",
                              Entry(row.client, row.lease));
        MapResult result = mapper_.Check(1, Request());
        EXPECT_EQ(result.status, row.check);
        // Which result field is checked depends on the row: the error code for faults, the holder
        // for conflicts, and the granted lease otherwise.
        if (row.fault) {
            EXPECT_EQ(result.errorCode, row.lease_or_code);
        } else if (row.check == MapStatus::kConflict) {
            EXPECT_EQ(result.holder, row.client);
        } else {
            EXPECT_EQ(result.grantedLease, row.lease_or_code);
        }
    }
}

// Each fault queued before Add comes back as kRefused, with the router's code in both errorCode
// and text. For Remove, 714 is kMissing and a plain answer is kOk.
TEST_F(UpnpMapperTest, RefusalsCarryTheRouterCode) {
    for (int code : {402, 718, 725}) {
        QueueFault(code);
        MapResult result = mapper_.Add(1, Request());
        EXPECT_EQ(result.status, MapStatus::kRefused) << code;
        EXPECT_EQ(result.errorCode, code);
        EXPECT_NE(result.text.find(std::to_string(code)), std::string::npos);
    }
    QueueFault(714);
    EXPECT_EQ(mapper_.Remove(1, Request()).status, MapStatus::kMissing);
    igd_->QueueAnswer(IgdScenario::kNormal, "DeletePortMapping", {});
    EXPECT_EQ(mapper_.Remove(1, Request()).status, MapStatus::kOk);
}

TEST_F(UpnpMapperTest, NoAnswerMeansTheRouterIsLost) {
    // Every action now fails to connect. That must map to kRouterLost, not to a refusal or an
    // error code.
    igd_->Server().Stop();  // nothing listens at the control URL any more
    EXPECT_EQ(mapper_.Add(1, Request()).status, MapStatus::kRouterLost);
    EXPECT_EQ(mapper_.Check(1, Request()).status, MapStatus::kRouterLost);
    EXPECT_EQ(mapper_.Remove(1, Request()).status, MapStatus::kRouterLost);
    // With the session state at -1 nothing reaches the network, yet Check still reports
    // kRouterLost.
    glb_IgdState = -1;  // no session: nothing is sent
    EXPECT_EQ(mapper_.Check(1, Request()).status, MapStatus::kRouterLost);
}

}  // namespace
