// The PCP/NAT-PMP Mapper against a scripted gateway on loopback, alone and
// driven by the keeping engine, over IPv4 and IPv6 alike: renewals reuse the
// nonce and an epoch that goes down makes every mapping again; over IPv4
// another granted port is refused and deleted, over IPv6 a NAT-PMP-only
// gateway offers nothing; the gateway is found again only when it answers.
#include "portmap/pcp_mapper.h"

#include <gtest/gtest.h>

#include "keep/keeping_engine.h"
#include "tests/support/fake_pcp_gateway.h"

namespace portmap {
namespace {

using keep::EventKind;
using keep::KeepEvent;
using keep::KeepingEngine;
using keep::KeepSettings;

MappingRequest Tcp(int port, const char* lanAddress = "127.0.0.1") {
    MappingRequest request;
    request.protocol = "TCP";
    request.externalPort = port;
    request.lanAddress = lanAddress;
    request.lanPort = port;
    request.leaseSeconds = 3600;
    return request;
}

std::string NonceOf(const std::string& pcpRequest) {
    return pcpRequest.size() == 60 ? pcpRequest.substr(24, 12) : std::string();
}

// The lifetime a PCP request asks; 0 deletes.
std::string LifetimeOf(const std::string& pcpRequest) {
    return pcpRequest.size() == 60 ? pcpRequest.substr(4, 4) : std::string("?");
}

// What differs between the families: the gateway's and the LAN address, and
// the external address the gateway grants (over IPv6 the client's own).
struct Family {
    const char* name;
    bool ipv6;
    const char* address;
    const char* externalAddress;
};

const Family kFamilies[] = {
    {"Ipv4", false, "127.0.0.1", "203.0.113.5"},
    {"Ipv6", true, "::1", "::1"},
};

// A gateway that speaks PCP, of the family of the test.
class PcpMapperTest : public ::testing::TestWithParam<Family> {
  protected:
    PcpMapperTest() {
        PcpGatewayScript script;
        script.speaksPcp = true;
        gateway_.SetScript(script);
    }
    MappingRequest Request(int port) const { return Tcp(port, GetParam().address); }

    FakePcpGateway gateway_{GetParam().ipv6};
    PcpMapper mapper_{GetParam().address, gateway_.port()};
};

TEST_P(PcpMapperTest, RenewalsAndTheDeleteCarryTheFirstNonce) {
    MapResult added = mapper_.Add(1, Request(8000));
    ASSERT_EQ(added.status, MapStatus::kOk) << added.text;
    EXPECT_EQ(added.grantedLease, 3600);
    EXPECT_EQ(added.externalAddress, GetParam().externalAddress);
    EXPECT_EQ(mapper_.transport(), Transport::kPcp);
    ASSERT_EQ(mapper_.Check(1, Request(8000)).status, MapStatus::kOk);
    ASSERT_EQ(mapper_.Remove(1, Request(8000)).status, MapStatus::kOk);
    std::vector<std::string> requests = gateway_.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(NonceOf(requests[1]), NonceOf(requests[0]));
    EXPECT_EQ(NonceOf(requests[2]), NonceOf(requests[0]));
    EXPECT_TRUE(gateway_.Mappings().empty());
    EXPECT_EQ(mapper_.Remove(1, Request(8000)).status, MapStatus::kMissing)
        << "nothing held any more";
}

TEST_P(PcpMapperTest, TheEngineMakesEveryMappingAgainAfterTheEpochDrops) {
    int64_t now = 0;
    std::vector<EventKind> events;
    KeepSettings settings;
    settings.leaseSeconds = 3600;
    settings.checkSeconds = keep::kMinCheckSeconds;
    KeepingEngine engine(
        mapper_, [&now] { return now; }, settings,
        [&events](const KeepEvent& event) { events.push_back(event.kind); }, [] { return 0.0; });
    MappingId first = engine.Open(Request(8000), false);
    MappingId second = engine.Open(Request(8001), false);
    ASSERT_TRUE(engine.Holds(first) && engine.Holds(second));

    // The gateway restarts: its mappings are gone and its epoch starts again.
    PcpGatewayScript restarted;
    restarted.speaksPcp = true;
    restarted.epoch = 2;
    gateway_.SetScript(restarted);
    gateway_.ForgetMappings();
    for (int i = 0; i < 4; ++i) {
        now += keep::kMinCheckSeconds * 1000 + 1;
        engine.Tick();
    }
    int reAdded = 0;
    for (EventKind kind : events) reAdded += kind == EventKind::kReAdded;
    EXPECT_EQ(reAdded, 2) << "each mapping is made again";
    EXPECT_EQ(gateway_.Mappings().size(), 2u);
    EXPECT_TRUE(engine.Stop().empty());
    EXPECT_TRUE(gateway_.Mappings().empty());
}

// The engine's stop only deletes, with the mapping's own nonce: a lookup
// first would make the mapping again just before it goes. A deletion the
// gateway refuses is tried again and the mapping named as left open.
TEST_P(PcpMapperTest, TheEnginesStopSendsDeletionsOnly) {
    struct Case {
        const char* name;
        int result;
        size_t deletions;
        size_t leftOpen;
    };
    const Case cases[] = {{"accepted", 0, 1, 0},
                          {"refused", pcp::kPcpNotAuthorized, keep::kRemoveTries, 1}};
    int port = 8000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PcpGatewayScript script;
        script.speaksPcp = true;
        gateway_.SetScript(script);
        KeepingEngine engine(
            mapper_, [] { return int64_t{0}; }, KeepSettings(), [](const KeepEvent&) {});
        ASSERT_TRUE(engine.Holds(engine.Open(Request(port++), false)));
        size_t made = gateway_.Requests().size();
        script.result = c.result;
        gateway_.SetScript(script);
        EXPECT_EQ(engine.Stop().size(), c.leftOpen);
        std::vector<std::string> requests = gateway_.Requests();
        ASSERT_EQ(requests.size() - made, c.deletions);
        for (size_t i = made; i < requests.size(); ++i) {
            EXPECT_EQ(LifetimeOf(requests[i]), std::string(4, '\0')) << "a deletion, not a renewal";
            EXPECT_EQ(NonceOf(requests[i]), NonceOf(requests[made - 1]));
        }
    }
}

// A default gateway that exists is not yet a gateway found: a held
// mapping's MAP (or, with none held, the probe) must be answered. A refusal
// is an answer all the same.
TEST_P(PcpMapperTest, RediscoveryFindsTheGatewayOnlyWhenItAnswers) {
    struct Row {
        const char* name;
        bool held;
        bool silent;
        int result;
        bool found;
    };
    const Row rows[] = {
        {"nothing held, the probe answered", false, false, 0, true},
        {"nothing held, silent", false, true, 0, false},
        {"held, its MAP answered", true, false, 0, true},
        {"held, its MAP refused", true, false, 2, true},
        {"held, silent", true, true, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PcpMapper mapper(GetParam().address, gateway_.port());
        PcpGatewayScript script;
        script.speaksPcp = true;
        gateway_.SetScript(script);
        size_t addedAt = gateway_.Requests().size();
        if (row.held) {
            ASSERT_EQ(mapper.Add(1, Request(8000)).status, MapStatus::kOk);
        }
        script.silent = row.silent;
        script.result = row.result;
        gateway_.SetScript(script);
        size_t before = gateway_.Requests().size();
        std::string text;
        EXPECT_EQ(mapper.Rediscover(&text), row.found) << text;
        std::vector<std::string> requests = gateway_.Requests();
        ASSERT_GT(requests.size(), before) << "the gateway was asked";
        if (!row.found) {
            EXPECT_FALSE(text.empty());
        }
        if (row.held) {
            EXPECT_EQ(NonceOf(requests[before]), NonceOf(requests[addedAt])) << "the held MAP again";
            EXPECT_NE(LifetimeOf(requests[before]), std::string(4, '\0')) << "not a deletion";
        }
        script = PcpGatewayScript();
        script.speaksPcp = true;
        gateway_.SetScript(script);
        mapper.Remove(1, Request(8000));
        gateway_.ForgetMappings();
    }
}

INSTANTIATE_TEST_SUITE_P(Families, PcpMapperTest, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<Family>& info) {
                             return std::string(info.param.name);
                         });

// Over IPv4 a gateway that speaks NAT-PMP only is asked through NAT-PMP; one
// that grants another port than the one asked is refused and deleted.
TEST(PcpMapperIpv4, AnotherGrantedPortIsRefusedAndDeleted) {
    FakePcpGateway gateway;
    PcpGatewayScript script;
    script.portOffset = 3;
    gateway.SetScript(script);
    PcpMapper mapper("127.0.0.1", gateway.port());
    MapResult added = mapper.Add(1, Tcp(8000));
    EXPECT_EQ(added.status, MapStatus::kRefused);
    EXPECT_EQ(added.externalPort, 8003);
    EXPECT_NE(added.text.find("8003"), std::string::npos);
    EXPECT_TRUE(gateway.Mappings().empty());
    EXPECT_EQ(mapper.transport(), Transport::kNatPmp);
}

// NAT-PMP has no IPv6: a gateway that speaks it only does not offer the
// mapping, and the mapper never falls back to NAT-PMP for it.
TEST(PcpMapperIpv6, ANatPmpOnlyGatewayDoesNotOfferIt) {
    FakePcpGateway gateway(true);
    PcpMapper mapper("::1", gateway.port());
    MapResult notOffered = mapper.Add(2, Tcp(8000, "::1"));
    EXPECT_EQ(notOffered.status, MapStatus::kNotOffered);
    EXPECT_NE(notOffered.text.find("NAT-PMP"), std::string::npos) << notOffered.text;
    EXPECT_EQ(gateway.Requests().size(), 1u) << "one PCP request, no NAT-PMP one";
}

}  // namespace
}  // namespace portmap
