// Linked into every in-process test program: the PCP/NAT-PMP requests and
// the way finder's probe go to no gateway at all until a test aims them at
// a fake one, so that no test ever reaches the machine's real default
// gateway.
#include <gtest/gtest.h>

#include "portmap/gateway_mapping.h"

namespace {

class NoRealGateway : public ::testing::Environment {
  public:
    void SetUp() override { pcp::SetGatewayForTests("", 0); }
};

// Registered before main runs; its SetUp runs before the first test.
::testing::Environment* const kNoRealGateway =
    ::testing::AddGlobalTestEnvironment(new NoRealGateway);

}  // namespace
