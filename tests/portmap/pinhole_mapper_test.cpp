// The pinhole mapper against a fake IPv6 firewall on loopback: a renewal or a
// removal first asks AddPinhole again, and acts on the UniqueID that answer
// names, never on a kept one; a mapping whose address moved gets a pinhole
// of its own while the old one stays known until its removal.
#include "portmap/pinhole_mapper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/settings.h"
#include "portmap/opening_holders.h"
#include "portmap/opening_store.h"
#include "tests/foundation/scratch_folder.h"
#include "tests/support/fake_igd.h"
#include "upnp/pinhole.h"
#include "upnp/soap_request.h"

namespace {

using portmap::MappingRequest;
using portmap::MapStatus;

constexpr char kOld[] = "2001:db8::2";
constexpr char kNew[] = "2001:db8::3";

MappingRequest Request(const std::string& address) {
    MappingRequest request;
    request.protocol = "TCP";
    request.externalPort = 8000;
    request.lanPort = 8000;
    request.lanAddress = address;
    request.leaseSeconds = 600;
    return request;
}

class PinholeMapperTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Reset();
        glb_Settings.SetInt(kTransportModeKey, 1);
        Aim(kOld);
    }
    void TearDown() override { Reset(); }
    static void Reset() {
        ResetPinholeForTests();
        ResetSettingsForTests();
    }
    // The service ready for address, as a search from it would find it.
    void Aim(const char* address) {
        SetPinholeServiceForTests(firewall_.ControlUrl(), address, "127.0.0.1");
    }
    // "Action UniqueID" of each request, in the order received.
    std::vector<std::string> Actions() const {
        std::vector<std::string> actions;
        for (const FakeRequest& request : firewall_.ActionRequests()) {
            std::string soapAction = request.Header("SOAPAction");
            std::string action = soapAction.substr(soapAction.find('#') + 1);
            if (!action.empty() && action.back() == '"') action.pop_back();
            size_t open = request.body.find("<UniqueID>");
            std::string id =
                open == std::string::npos
                    ? std::string()
                    : request.body.substr(open + 10, request.body.find('<', open + 10) - open - 10);
            actions.push_back(action + " " + id);
        }
        return actions;
    }

    // The router's answer to the next AddPinhole: the id that holds the port.
    void AnswerAddPinhole(const char* uniqueId) {
        firewall_.QueueAnswer(IgdScenario::kNormal, "AddPinhole", {{"UniqueID", uniqueId}});
    }

    FakeIgd firewall_{kIpv6FirewallType};
    portmap::PinholeMapper mapper_{""};
};

TEST_F(PinholeMapperTest, AMovedAddressGetsAPinholeOfItsOwnAndTheOldOneIsRemovedByItsId) {
    AnswerAddPinhole("7");
    ASSERT_EQ(MapStatus::kOk, mapper_.Add(1, Request(kOld)).status);
    AnswerAddPinhole("7");
    ASSERT_EQ(MapStatus::kOk, mapper_.Add(1, Request(kOld)).status);  // renewed

    Aim(kNew);
    AnswerAddPinhole("8");
    portmap::MapResult moved = mapper_.Add(1, Request(kNew));
    EXPECT_EQ(MapStatus::kOk, moved.status);
    EXPECT_EQ(600, moved.grantedLease);

    Aim(kOld);
    AnswerAddPinhole("7");
    EXPECT_EQ(MapStatus::kOk, mapper_.Remove(1, Request(kOld)).status);
    Aim(kNew);
    EXPECT_EQ(MapStatus::kOk, mapper_.Check(1, Request(kNew)).status);
    AnswerAddPinhole("8");
    EXPECT_EQ(MapStatus::kOk, mapper_.Remove(1, Request(kNew)).status);
    EXPECT_EQ(MapStatus::kMissing, mapper_.Check(1, Request(kNew)).status);
    EXPECT_EQ((std::vector<std::string>{"AddPinhole ", "AddPinhole ", "AddPinhole ", "AddPinhole ",
                                        "DeletePinhole 7", "GetPinholePackets 8", "AddPinhole ",
                                        "DeletePinhole 8"}),
              Actions());
}

// After a restart the router gave the kept UniqueID to another pinhole: the
// renewal makes this computer's pinhole again under the id the router now
// answers with, and neither the renewal nor the removal touches the old id.
TEST_F(PinholeMapperTest, AnIdTheRouterGaveAwayIsNeverRenewedOrDeleted) {
    AnswerAddPinhole("1");
    ASSERT_EQ(MapStatus::kOk, mapper_.Add(1, Request(kOld)).status);
    AnswerAddPinhole("2");  // the router restarted; "1" is someone else's now
    ASSERT_EQ(MapStatus::kOk, mapper_.Add(1, Request(kOld)).status);
    AnswerAddPinhole("2");
    ASSERT_EQ(MapStatus::kOk, mapper_.Remove(1, Request(kOld)).status);
    EXPECT_EQ((std::vector<std::string>{"AddPinhole ", "AddPinhole ", "AddPinhole ",
                                        "DeletePinhole 2"}),
              Actions());
}

// Each pinhole is kept in the store, held by this run, until its removal;
// what else the store holds stays as it was.
TEST_F(PinholeMapperTest, KeepsEachPinholeHeldByThisRunUntilItsRemoval) {
    ScratchFolder folder;
    std::string path = folder.PathOf(portmap::kKeptOpeningsFile);
    const std::string other =
        "PCP\tIPv4\tTCP\t9000\t10.0.0.2\t9000\tab02030405060708090a0bff\t60\t1\t-\t-\n";
    folder.Write(portmap::kKeptOpeningsFile, "Sluice openings 1\n" + other + "a bad line\n");
    portmap::PinholeMapper mapper(path);
    AnswerAddPinhole("7");
    ASSERT_EQ(MapStatus::kOk, mapper.Add(1, Request(kOld)).status);

    portmap::KeptOpenings kept;
    std::string error;
    ASSERT_TRUE(portmap::LoadKeptOpenings(path, &kept, &error)) << error;
    ASSERT_EQ(2u, kept.records.size());
    const portmap::KeptOpening& pinhole = kept.records[1];
    EXPECT_EQ(portmap::OpeningWay::kPinhole, pinhole.way);
    EXPECT_EQ("7", pinhole.uniqueId);
    EXPECT_EQ(kOld, pinhole.lanAddress);
    EXPECT_EQ(600u, pinhole.lease);
    EXPECT_EQ(portmap::ThisProcess(), pinhole.holder);

    AnswerAddPinhole("7");
    ASSERT_EQ(MapStatus::kOk, mapper.Remove(1, Request(kOld)).status);
    EXPECT_EQ("Sluice openings 1\n" + other + "a bad line\n",
              folder.Read(portmap::kKeptOpeningsFile));
}

}  // namespace
