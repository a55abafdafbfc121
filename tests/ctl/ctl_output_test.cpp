// sluicectl's output of a mapping: the line for a terminal and the JSON
// object, with the router's texts made valid UTF-8 without control characters.
#include "app/ctl/ctl_output.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

TEST(CtlOutputTest, LineAndJsonOfARouterRecord) {
    CtlMapping mapping =
        portmap::MappingFromRecord("\t8000\tTCP\t9000\t192.168.77.20\t1\tWeb8000T\t3600", "7.7.7.7");
    EXPECT_EQ("opened 8000/tcp  7.7.7.7:8000 -> 192.168.77.20:9000  lease 3600 s",
              MappingLine("opened", mapping));
    EXPECT_EQ("8000/tcp  7.7.7.7:8000 -> 192.168.77.20:9000  lease 3600 s  Web8000T",
              MappingLine("", mapping, true));
    nlohmann::json expected = {
        {"protocol", "tcp"},         {"external_port", 8000},          {"external_address", "7.7.7.7"},
        {"internal_client", "192.168.77.20"}, {"internal_port", 9000}, {"enabled", true},
        {"description", "Web8000T"}, {"lease_seconds", 3600},
    };
    EXPECT_EQ(expected, MappingJson(mapping));

    CtlMapping disabled = portmap::MappingFromRecord("\t9001\tUDP\t9001\t10.0.0.9\t0\tx\t0", "");
    EXPECT_EQ("9001/udp  :9001 -> 10.0.0.9:9001  permanent  disabled  x",
              MappingLine("", disabled, true));
    EXPECT_EQ(false, MappingJson(disabled)["enabled"]);
}

// The lease as the router reported it: 0 is permanent, and a lease it did
// not report (or no number) is never shown as one.
TEST(CtlOutputTest, LeaseIsTheOneReported) {
    struct Case {
        const char* field;
        const char* text;
        nlohmann::json json;
    };
    const Case cases[] = {
        {"604800", "lease 604800 s", 604800},
        {"0", "permanent", 0},
        {"", "lease unknown", nullptr},
        {"-5", "lease unknown", nullptr},
        {"99999999999", "lease unknown", nullptr},
        {"1h", "lease unknown", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        CtlMapping mapping = portmap::MappingFromRecord(
            std::string("\t8000\tTCP\t8000\t10.0.0.9\t1\td\t") + c.field, "7.7.7.7");
        EXPECT_EQ(std::string("opened 8000/tcp  7.7.7.7:8000 -> 10.0.0.9:8000  ") + c.text,
                  MappingLine("opened", mapping));
        EXPECT_EQ(c.json, MappingJson(mapping)["lease_seconds"]);
    }
}

TEST(CtlOutputTest, RouterTextsBecomeValidUtf8) {
    // A description with escapes, a line break, Japanese (CP932 here) and a
    // byte that is no CP932 character at all.
    CtlMapping mapping = portmap::MappingFromRecord(
        "\t8001\tUDP\t8001\t10.0.0.9\t1\tevil\x1b[2J\r\nテキスト\xff end\t0", "7.7.7.7");
    std::string line = MappingLine("", mapping, true);
    EXPECT_EQ(std::string::npos, line.find('\x1b')) << line;
    EXPECT_EQ(std::string::npos, line.find('\r')) << line;
    EXPECT_EQ(std::string::npos, line.find('\n')) << line;
    EXPECT_NE(std::string::npos, line.find(u8"テキスト")) << line;

    std::ostringstream out;
    PrintJson(out, nlohmann::json::array({MappingJson(mapping)}));
    // The document parses (the library refuses invalid UTF-8) and keeps the text.
    nlohmann::json parsed = nlohmann::json::parse(out.str());
    std::string description = parsed[0]["description"];
    EXPECT_NE(std::string::npos, description.find(u8"テキスト")) << description;
    EXPECT_NE(std::string::npos, description.find("end")) << description;
    EXPECT_EQ(std::string::npos, description.find('\x1b')) << description;
}

}  // namespace
