// The routed lab of one test, as the lab programs that run the built
// programs need it: the routers restarted with a variant and no mappings
// (with IPv6 when asked), the client's default route through router 1, and
// the built programs copied into the test's own folder. At the end the route
// goes back to unreachable, and routers that a test moved to another HTTP
// port come back to the usual one.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace lab {

enum class WithIpv6 { kNo, kYes };

// In SetUp: ASSERT_TRUE(lab::EnterRoutedLab()).
::testing::AssertionResult EnterRoutedLab(const std::string& variant = "v1",
                                          WithIpv6 ipv6 = WithIpv6::kNo);
// In TearDown: EXPECT_TRUE(lab::LeaveRoutedLab()).
::testing::AssertionResult LeaveRoutedLab();

// Copies the built program into folder as name (replacing one there); its
// path there, or "" when it could not be copied.
std::string CopyProgram(const std::string& built, const std::string& folder,
                        const std::string& name);

}  // namespace lab
