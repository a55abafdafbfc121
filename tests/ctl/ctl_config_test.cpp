// sluicectl config: every English name written to sluice's settings file
// under sluice's own key and read back by sluice's own readers, the values
// refused with the allowed ones named, and a file whose other entries stay.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/ctl/ctl_session.h"
#include "app/keeping/keeping.h"
#include "app/ipv6_setting.h"
#include "app/commands/router_protocol.h"
#include "app/settings_keys.h"
#include "foundation/setting_names.h"
#include "foundation/settings.h"
#include "foundation/text_catalogue.h"
#include "porttest/probe_server_list.h"
#include "tests/ctl/ctl_run.h"
#include "tests/foundation/scratch_folder.h"

namespace {

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class CtlConfigTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetSettingsForTests();
        SetLanguage(Language::kEnglish);
        SetSluiceFolderForTests(scratch_.Path() + "/");
    }
    void TearDown() override {
        SetSluiceFolderForTests("");
        ResetSettingsForTests();
        ResetLanguageForTests();
    }
    // The settings as the program sluice reads them at its start.
    void LoadAsSluice() {
        ResetSettingsForTests();
        RegisterSettingDefaults();
        LoadIni(scratch_.PathOf("sluice.ini").c_str(), glb_Settings, 0);
    }
    std::string File() const { return scratch_.Read("sluice.ini"); }

    ScratchFolder scratch_;
};

// Each name goes to its own key in the settings file (CP932, as sluice
// writes it), reads back by get in its English form, and means to sluice's
// readers what the name says.
TEST_F(CtlConfigTest, EveryNameReachesSluicesReader) {
    struct Case {
        const char* name;
        const char* value;
        const char* shown;  // by get
        const char* line;   // in the file (CP932)
        std::function<bool()> sluiceSees;
    };
    const Case cases[] = {
        {"lan-address-mode", "auto3", "auto3", "IP取得=3",
         [] { return glb_Settings.GetInt(key::kAddressMode) == 3; }},
        {"lan-address-mode", "FIXED", "fixed", "IP取得=0",
         [] { return glb_Settings.GetInt(key::kAddressMode) == 0; }},
        {"lan-address", "192.168.77.20", "192.168.77.20", "IPADDR=192.168.77.20",
         [] { return glb_Settings.Get(key::kFixedAddress) == std::string("192.168.77.20"); }},
        {"transport", "msn", "msn", "モード=1",
         [] { return glb_Settings.GetInt(key::kTransportMode) == 1; }},
        {"protocol", "pcp", "pcp", "Protocol=pcp",
         [] { return ChosenRouterProtocol() == portmap::WayChoice::kPcpOnly; }},
        {"protocol", "upnp", "upnp", "Protocol=upnp",
         [] { return ChosenRouterProtocol() == portmap::WayChoice::kUpnpOnly; }},
        {"ipv6", "on", "on", "IPv6=on", [] { return ReadIpv6Setting(false) == Ipv6Setting::kOn; }},
        {"ipv6", "off", "off", "IPv6=off",
         [] { return ReadIpv6Setting(true) == Ipv6Setting::kOff; }},
        {"keep-lease", "0", "0", "KeepLease=0",
         [] { return ReadKeepSettings().leaseSeconds == 0; }},
        {"keep-lease", "604800", "604800", "KeepLease=604800",
         [] { return ReadKeepSettings().leaseSeconds == 604800; }},
        {"keep-check", "10", "10", "KeepCheck=10",
         [] { return ReadKeepSettings().checkSeconds == 10; }},
        {"test-server", "http://192.0.2.9:8080/", "http://192.0.2.9:8080/",
         "TestServer=http://192.0.2.9:8080/",
         [] { return NamedTestServer() == "http://192.0.2.9:8080/"; }},
        {"language", "ja", "ja", "Language=ja",
         [] {
             return ChooseLanguage(nullptr, glb_Settings.Get(key::kLanguage), "C", nullptr,
                                   nullptr) == Language::kJapanese;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.value);
        CtlRun set = RunCtl({"config", "set", c.name, c.value});
        ASSERT_EQ(0, set.code) << set.err;
        EXPECT_EQ("", set.out);
        EXPECT_TRUE(Has(File(), std::string("[設定]\r\n")) &&
                    Has(File(), c.line + std::string("\r\n")))
            << File();
        EXPECT_EQ(c.shown + std::string("\n"), RunCtl({"config", "get", c.name}).out);
        LoadAsSluice();
        EXPECT_TRUE(c.sluiceSees());
    }
    // Every name of the table was tried.
    for (const SettingName& setting : SettingNames()) {
        bool tried = false;
        for (const Case& c : cases) tried |= c.name == std::string(setting.name);
        EXPECT_TRUE(tried) << setting.name;
    }
}

// A bad name, a bad value or a wrong number of words ends with 2, naming
// what is allowed, and leaves the file as it was.
TEST_F(CtlConfigTest, BadNamesAndValuesAreRefusedNamingTheAllowed) {
    scratch_.Write("sluice.ini", "[設定]\r\nIPv6=on\r\n");
    struct Case {
        std::vector<std::string> args;
        const char* named;  // in the message
    };
    const Case cases[] = {
        {{"config", "set", "lan-mode", "auto2"}, "lan-address-mode, lan-address, transport"},
        {{"config", "get", "lan_address_mode"}, "names: "},
        {{"config", "unset", "Protocol"}, "protocol"},
        {{"config", "set", "lan-address-mode", "2"}, "fixed, auto1, auto2, auto3"},
        {{"config", "set", "lan-address-mode", "auto4"}, "fixed, auto1, auto2, auto3"},
        {{"config", "set", "transport", "5"}, "auto, msn, normal1, normal2"},
        {{"config", "set", "protocol", "igd"}, "auto, upnp, pcp"},
        {{"config", "set", "ipv6", "yes"}, "on, off"},
        {{"config", "set", "language", "fr"}, "ja, en"},
        {{"config", "set", "keep-lease", "119"}, "0 (no expiry), or 120 to 604800 seconds"},
        {{"config", "set", "keep-lease", "604801"}, "120 to 604800"},
        {{"config", "set", "keep-lease", "-1"}, "120 to 604800"},
        {{"config", "set", "keep-lease", "600s"}, "120 to 604800"},
        {{"config", "set", "keep-check", "9"}, "10 to 3600 seconds"},
        {{"config", "set", "keep-check", "3601"}, "10 to 3600 seconds"},
        {{"config", "set", "keep-check", ""}, "10 to 3600 seconds"},
        {{"config", "set", "lan-address", "127.0.0.1"}, "not 127.x.x.x"},
        {{"config", "set", "lan-address", "192.168.1.256"}, "IPv4 address"},
        {{"config", "set", "lan-address", "192.168.01.2"}, "IPv4 address"},
        {{"config", "set", "lan-address", "192.168.1"}, "IPv4 address"},
        {{"config", "set", "lan-address", "192.168.1.2.3"}, "IPv4 address"},
        {{"config", "set", "lan-address", "host.lan"}, "IPv4 address"},
        {{"config", "set", "test-server", "https://192.0.2.9"}, "starting with http://"},
        {{"config", "set", "test-server", "ftp://192.0.2.9"}, "starting with http://"},
        {{"config", "set", "test-server", "http://"}, "starting with http://"},
        {{"config", "set", "test-server", "http:///cgi-bin"}, "starting with http://"},
        {{"config", "set", "test-server", "http://a b"}, "starting with http://"},
        {{"config", "set", "test-server", "http://a/?port=1"}, "starting with http://"},
        {{"config", "set", "test-server", "192.0.2.9:8080"}, "starting with http://"},
        {{"config"}, "list, get NAME, set NAME VALUE or unset NAME"},
        {{"config", "show"}, "list, get NAME"},
        {{"config", "list", "ipv6"}, "list, get NAME"},
        {{"config", "get"}, "list, get NAME"},
        {{"config", "set", "ipv6"}, "list, get NAME"},
        {{"config", "set", "ipv6", "on", "off"}, "list, get NAME"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        CtlRun run = RunCtl(c.args);
        EXPECT_EQ(2, run.code);
        EXPECT_TRUE(Has(run.err, c.named)) << run.err;
        EXPECT_TRUE(Has(run.err, "usage: sluicectl config")) << run.err;
        EXPECT_EQ("", run.out);
        EXPECT_EQ("[設定]\r\nIPv6=on\r\n", File());
    }
}

// The file's other entries, sections and values stay as they were (a path
// macro too); list shows only the names the file holds, get of one it does
// not hold ends with 1, and unset takes the whole line away.
TEST_F(CtlConfigTest, OtherEntriesStayAndUnsetRemovesTheLine) {
    scratch_.Write("sluice.ini",
                   "[設定]\r\nIP取得=1\r\nCOMMENT=Home server\r\nprotocol=PCP\r\n"
                   "[Watch]\r\nPath=%900006%tools\r\n");
    CtlRun list = RunCtl({"config", "list"});
    EXPECT_EQ(0, list.code);
    EXPECT_EQ("lan-address-mode=auto1\nprotocol=PCP\n", list.out);
    CtlRun missing = RunCtl({"config", "get", "keep-lease"});
    EXPECT_EQ(1, missing.code);
    EXPECT_EQ("", missing.out);
    EXPECT_TRUE(Has(missing.err, "keep-lease is not set")) << missing.err;

    ASSERT_EQ(0, RunCtl({"config", "set", "protocol", "upnp"}).code);
    ASSERT_EQ(0, RunCtl({"config", "unset", "lan-address-mode"}).code);
    EXPECT_EQ(0, RunCtl({"config", "unset", "lan-address-mode"}).code);
    EXPECT_EQ("[Watch]\r\nPath=%900006%tools\r\n[設定]\r\nCOMMENT=Home server\r\nprotocol=upnp\r\n",
              File());
    // Unset, the address mode is sluice's default again, not the fixed 0.
    LoadAsSluice();
    EXPECT_EQ(2, glb_Settings.GetInt(key::kAddressMode));
}

// A settings file that cannot be written is said, with 1, and not taken
// for done.
TEST_F(CtlConfigTest, AFileThatCannotBeWrittenFails) {
    std::filesystem::create_directory(scratch_.PathOf("sluice.ini"));
    CtlRun run = RunCtl({"config", "set", "ipv6", "on"});
    EXPECT_EQ(1, run.code);
    EXPECT_TRUE(Has(run.err, "Could not write the settings file")) << run.err;
}

// The help lists every name with its values.
TEST_F(CtlConfigTest, HelpListsEveryNameWithItsValues) {
    CtlRun help = RunCtl({"help", "config"});
    EXPECT_EQ(0, help.code);
    for (const SettingName& setting : SettingNames()) {
        EXPECT_TRUE(Has(help.out, std::string("  ") + setting.name + " ")) << setting.name;
    }
    EXPECT_TRUE(Has(help.out, "keep-check            10 to 3600 seconds")) << help.out;
}

}  // namespace
