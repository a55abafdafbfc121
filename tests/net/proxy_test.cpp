#include "net/proxy.h"

#include <gtest/gtest.h>

#include "tests/net/env_guard.h"

namespace {

TEST(GetSystemProxyTest, TakesHostAndPortFromTheEnvironment) {
    struct Case {
        const char* lower;
        const char* upper;
        const char* address;
        int enabled;
    };
    const Case cases[] = {
        {nullptr, nullptr, "", 0},
        {"", "", "", 0},
        {"192.168.0.5:8080", nullptr, "192.168.0.5:8080", 1},
        {"http://proxy:3128/", nullptr, "proxy:3128", 1},
        {"http://proxy:3128", nullptr, "proxy:3128", 1},
        {"https://user:secret@proxy:3129/path", nullptr, "proxy:3129", 1},
        {"http://proxy", nullptr, "proxy", 1},
        {nullptr, "HTTP://PROXY:80/", "PROXY:80", 1},
        {"lower:1", "upper:2", "lower:1", 1},
        {"", "upper:2", "upper:2", 1},
        {"http:///", nullptr, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.lower ? c.lower : "(unset)") << " / "
                                        << (c.upper ? c.upper : "(unset)"));
        EnvGuard env;
        env.Set("http_proxy", c.lower);
        env.Set("HTTP_PROXY", c.upper);
        std::string address = "junk";
        int enabled = 7;
        EXPECT_EQ(GetSystemProxy(&address, &enabled), 0);
        EXPECT_EQ(address, c.address);
        EXPECT_EQ(enabled, c.enabled);
    }
}

}  // namespace
