#include "net/http_url.h"

#include <gtest/gtest.h>

namespace {

TEST(SplitHttpUrl, TakesRouterUrlsApart) {
    struct Case {
        const char* url;
        const char* host;
        bool ipv6;
        int port;
        const char* hostHeader;
        const char* target;
    };
    const Case cases[] = {
        {"http://10.77.0.1:2869/rootDesc.xml", "10.77.0.1", false, 2869, "10.77.0.1:2869",
         "/rootDesc.xml"},
        {"HTTP://router.lan/ctl?x=1#part", "router.lan", false, 80, "router.lan", "/ctl?x=1"},
        {"http://10.0.0.1:80/a", "10.0.0.1", false, 80, "10.0.0.1", "/a"},
        {"http://10.0.0.1", "10.0.0.1", false, 80, "10.0.0.1", "/"},
        {"http://10.0.0.1?q", "10.0.0.1", false, 80, "10.0.0.1", "/?q"},
        {"http://[2001:db8::1]:5000/ctl/IP6FCtl", "2001:db8::1", true, 5000, "[2001:db8::1]:5000",
         "/ctl/IP6FCtl"},
        {"http://[::1]/d.xml", "::1", true, 80, "[::1]", "/d.xml"},
        {"http://[fe80::1%25eth0]:49152/x", "fe80::1%eth0", true, 49152, "[fe80::1]:49152", "/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        HttpUrlParts parts;
        ASSERT_TRUE(SplitHttpUrl(c.url, &parts));
        EXPECT_EQ(parts.host, c.host);
        EXPECT_EQ(parts.ipv6Literal, c.ipv6);
        EXPECT_EQ(parts.port, c.port);
        EXPECT_EQ(parts.hostHeader, c.hostHeader);
        EXPECT_EQ(parts.target, c.target);
    }
}

// A LAN device names these URLs; none may reach a socket or a request line.
TEST(SplitHttpUrl, RefusesWhatCannotBeARouterRequest) {
    const char* const urls[] = {
        "https://10.0.0.1/",
        "file:///etc/passwd",
        "gopher://10.0.0.1:70/",
        "http://",
        "http:///path",
        "http://user@10.0.0.1/",
        "http://10.0.0.1:0/",
        "http://10.0.0.1:65536/",
        "http://10.0.0.1:80a/",
        "http://10.0.0.1:/",
        "http://[2001:db8::1/",
        "http://[]/",
        "http://[10.0.0.1]x/",
        "http://[::1]:99999/",
        "http://[::1;rm]/",
        "http://10.0.0.1/a b",
        "http://10.0.0.1/a\r\nX: y",
        "http://10.0.0.1/\x7f",
        "http://10.0.0.1/\xe3\x81\x82",
        "http://a]b/",
        "10.0.0.1/rootDesc.xml",
    };
    for (const char* url : urls) {
        HttpUrlParts parts;
        EXPECT_FALSE(SplitHttpUrl(url, &parts)) << url;
    }
}

}  // namespace
