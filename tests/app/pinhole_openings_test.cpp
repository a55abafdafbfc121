// The open and close commands with 設定/IPv6 on, against a fake router on
// loopback that also plays the IPv6 firewall service: what the pinhole
// actions carry, the kept file, each family's report and the exit codes.
// The service is set up directly: these tests never search the real LAN.
#include "portmap/pinhole_openings.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "app/commands/port_commands.h"
#include "app/ipv6_setting.h"
#include "app/settings_keys.h"
#include "portmap/opening_store.h"
#include "tests/app/app_test_base.h"
#include "upnp/kept_pinholes.h"
#include "upnp/pinhole.h"

namespace {

constexpr char kAddress[] = "2001:db8::2";

class PinholeCommandsTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        RegisterSettingDefaults();
        AimAtFakeRouter();
        SetPinholeServiceForTests(igd_->ControlUrl(), kAddress, "127.0.0.1");
        SetMainUi(&ui_);
        ui_.window.wanPort = "8000";
        ui_.window.lanIp = "192.168.0.10";
        ui_.window.comment = "Sluice";
        glb_Settings.Set(kIpv6SettingKey, "on");
        glb_SwitchText = "/open_hide";
    }
    void Answer(const std::string& action, const SoapOutputs& outputs) {
        igd_->QueueAnswer(IgdScenario::kNormal, action, outputs);
    }
    void Refuse(int code) {
        igd_->Server().Enqueue(ShapeAnswer(IgdScenario::kNormal, 500, SoapFaultBody(code, "x")));
    }
    std::vector<portmap::KeptOpening> Kept() {
        portmap::KeptOpenings kept;
        std::string error;
        EXPECT_TRUE(portmap::LoadKeptOpenings(portmap::KeptOpeningsPath(), &kept, &error)) << error;
        return kept.records;
    }
    std::string Report() const { return ui_.messages.empty() ? "" : ui_.messages.back(); }

    MainFields fields_;
};

TEST_F(PinholeCommandsTest, SettingIsOffForOneShotRunsAndOnForRenewedOnes) {
    struct Case {
        const char* value;
        bool renewed;
        Ipv6Setting setting;
    };
    const Case cases[] = {
        {"", false, Ipv6Setting::kOff},        {"", true, Ipv6Setting::kOn},
        {"on", false, Ipv6Setting::kOn},       {"off", true, Ipv6Setting::kOff},
        {"yes", false, Ipv6Setting::kInvalid}, {"ON", true, Ipv6Setting::kInvalid},
    };
    for (const Case& c : cases) {
        glb_Settings.Set(kIpv6SettingKey, c.value);
        EXPECT_EQ(ReadIpv6Setting(c.renewed), c.setting) << c.value << " " << c.renewed;
    }
    glb_Settings.Set(kIpv6SettingKey, "yes");
    EXPECT_NE(Ipv6SettingInvalid().find("yes"), std::string::npos);
    EXPECT_EQ(portmap::KeptOpeningsPath(), scratch_.PathOf(portmap::kKeptOpeningsFile));
}

TEST_F(PinholeCommandsTest, OpenAddsADayLongPinholeKeepsItAndCloseRemovesIt) {
    ui_.window.wanPort = "8000-8001";
    Answer("AddPortMapping", {});
    Answer("AddPortMapping", {});
    Answer("AddPinhole", {{"UniqueID", "7"}});
    Answer("AddPinhole", {{"UniqueID", "8"}});
    EXPECT_EQ(kCommandDone, OpenCommand(ui_, fields_));
    EXPECT_EQ(1, ui_.ExitCode());
    EXPECT_EQ((std::vector<std::string>{"8000", "8001"}), Sent("AddPinhole", "InternalPort"));
    EXPECT_EQ((std::vector<std::string>(2, kAddress)), Sent("AddPinhole", "InternalClient"));
    EXPECT_EQ((std::vector<std::string>(2, "6")), Sent("AddPinhole", "Protocol"));
    EXPECT_EQ((std::vector<std::string>(2, "86400")), Sent("AddPinhole", "LeaseTime"));
    EXPECT_EQ((std::vector<std::string>(2, "0")), Sent("AddPinhole", "RemotePort"));
    EXPECT_EQ((std::vector<std::string>(2, "")), Sent("AddPinhole", "RemoteHost"));
    std::string status = ui_.statusLines.back();
    EXPECT_NE(status.find("IPv4: "), std::string::npos) << status;
    EXPECT_NE(status.find("IPv6: "), std::string::npos) << status;
    EXPECT_NE(status.find("[2001:db8::2]:8001(TCP)"), std::string::npos) << status;
    EXPECT_NE(status.find("まで"), std::string::npos) << status;  // when it lapses
    std::vector<portmap::KeptOpening> kept = Kept();
    ASSERT_EQ(2u, kept.size());
    EXPECT_EQ("7", kept[0].uniqueId);
    EXPECT_EQ(8001, kept[1].externalPort);

    ui_.exitCodes.clear();
    glb_SwitchText = "/close_hide";
    ui_.window.wanPort = "8001";
    ui_.window.lanPort = "";
    Answer("DeletePortMapping", {});
    Answer("AddPinhole", {{"UniqueID", "8"}});  // the id that holds 8001 now
    Answer("DeletePinhole", {});
    EXPECT_EQ(kCommandDone, CloseCommand(ui_, fields_));
    EXPECT_EQ(1, ui_.ExitCode());
    EXPECT_EQ(std::vector<std::string>{"8"}, Sent("DeletePinhole", "UniqueID"));
    kept = Kept();
    ASSERT_EQ(1u, kept.size());
    EXPECT_EQ("7", kept[0].uniqueId);
}

// A kept port is asked for again, and kept under the id the router names:
// the one it still holds (7), or a new one where the router restarted and
// may have given the kept id (5) to another pinhole, which is not touched.
TEST_F(PinholeCommandsTest, OpeningAKeptPortAgainKeepsTheIdTheRouterNamesNow) {
    scratch_.Write(kKeptPinholesFile,
                   "7\t8000\tTCP\t2001:db8::2\t60\t0\n"
                   "5\t8001\tTCP\t2001:db8::2\t60\t0\n");
    ui_.window.wanPort = "8000-8001";
    Answer("AddPortMapping", {});
    Answer("AddPortMapping", {});
    Answer("AddPinhole", {{"UniqueID", "7"}});
    Answer("AddPinhole", {{"UniqueID", "12"}});
    EXPECT_EQ(kCommandDone, OpenCommand(ui_, fields_));
    EXPECT_EQ(1, ui_.ExitCode());
    EXPECT_EQ((std::vector<std::string>{"8000", "8001"}), Sent("AddPinhole", "InternalPort"));
    EXPECT_EQ((std::vector<std::string>(2, "86400")), Sent("AddPinhole", "LeaseTime"));
    EXPECT_TRUE(Sent("DeletePinhole", "UniqueID").empty());
    std::vector<portmap::KeptOpening> kept = Kept();
    ASSERT_EQ(2u, kept.size());
    EXPECT_EQ("7", kept[0].uniqueId);
    EXPECT_EQ(86400u, kept[0].lease);
    EXPECT_EQ("12", kept[1].uniqueId);
}

// The close, too, deletes the id the router names for the kept port now,
// never the kept one by itself.
TEST_F(PinholeCommandsTest, CloseDeletesTheIdThatHoldsThePortNow) {
    scratch_.Write(kKeptPinholesFile, "1\t8000\tTCP\t2001:db8::2\t86400\t" +
                                          std::to_string(std::time(nullptr)) + "\n");
    glb_SwitchText = "/close_hide";
    Answer("DeletePortMapping", {});
    Answer("AddPinhole", {{"UniqueID", "2"}});  // "1" went to another pinhole
    Answer("DeletePinhole", {});
    EXPECT_EQ(kCommandDone, CloseCommand(ui_, fields_));
    EXPECT_EQ(std::vector<std::string>{"2"}, Sent("DeletePinhole", "UniqueID"));
    EXPECT_EQ(std::vector<std::string>{"60"}, Sent("AddPinhole", "LeaseTime"));
    EXPECT_TRUE(Kept().empty());
}

TEST_F(PinholeCommandsTest, ExitCodeIsTwoWhenEitherFamilyFails) {
    // The firewall refuses: IPv4 was opened, yet the run failed, and says why.
    Answer("AddPortMapping", {});
    Refuse(606);
    EXPECT_EQ(kCommandFailed, OpenCommand(ui_, fields_));
    EXPECT_EQ(2, ui_.ExitCode());
    EXPECT_NE(Report().find("UPnPエラー606"), std::string::npos) << Report();
    EXPECT_TRUE(Kept().empty());

    // IPv4 refused, the pinhole opened: still a failure.
    ui_.exitCodes.clear();
    Refuse(718);
    Answer("AddPinhole", {{"UniqueID", "9"}});
    EXPECT_EQ(kCommandFailed, OpenCommand(ui_, fields_));
    EXPECT_EQ(2, ui_.ExitCode());
    EXPECT_EQ(1u, Kept().size());

    // A UniqueID that is no ui2 cannot be kept, so the open is a failure.
    ui_.exitCodes.clear();
    ui_.window.wanPort = "8005";
    ui_.window.lanPort = "";
    Answer("AddPortMapping", {});
    Answer("AddPinhole", {{"UniqueID", "70000"}});
    EXPECT_EQ(kCommandFailed, OpenCommand(ui_, fields_));
    EXPECT_EQ(2, ui_.ExitCode());
    EXPECT_EQ(1u, Kept().size());
}

TEST_F(PinholeCommandsTest, AFamilyTheRouterDoesNotOfferIsSaidAndNotAFailure) {
    glb_PinholeState = kPinholeNotOffered;
    glb_PinholeMessage = "no IPv6 firewall here";
    Answer("AddPortMapping", {});
    EXPECT_EQ(kCommandDone, OpenCommand(ui_, fields_));
    EXPECT_EQ(1, ui_.ExitCode());
    EXPECT_NE(Report().find("IPv6: no IPv6 firewall here"), std::string::npos) << Report();
    EXPECT_TRUE(Sent("AddPinhole", "InternalPort").empty());
}

// Without the router's firewall service no pinhole can be deleted: one
// whose lease has run out is gone all the same and forgotten, one still
// leased is named with the reason and stays kept, and the close fails.
TEST_F(PinholeCommandsTest, CloseWithoutTheServiceNamesWhatStaysOpenAndForgetsLapsedOnes) {
    std::string now = std::to_string(std::time(nullptr));
    scratch_.Write(kKeptPinholesFile,
                   "7\t8000\tTCP\t2001:db8::2\t60\t1000\n"
                   "8\t8001\tTCP\t2001:db8::2\t86400\t" +
                       now + "\n");
    glb_PinholeState = kPinholeFailed;
    glb_PinholeMessage = "no answer over IPv6";
    portmap::Ipv6Report report = portmap::CloseAllPinholes();
    EXPECT_EQ(portmap::FamilyOutcome::kFailed, report.outcome);
    EXPECT_EQ(
        "IPv6: リースが切れたピンホールの記録を消しました [2001:db8::2]:8000(TCP)\r\n"
        "ピンホールを閉じられませんでした\r\n[2001:db8::2]:8001(TCP) no answer over IPv6",
        report.text);
    std::vector<portmap::KeptOpening> kept = Kept();
    ASSERT_EQ(1u, kept.size());
    EXPECT_EQ("8", kept[0].uniqueId);
    EXPECT_TRUE(Sent("DeletePinhole", "UniqueID").empty());
}

// A line of the old file that cannot be read no longer hides the others:
// the readable pinhole is closed, the bad line is named and kept as it
// stood in the store, and the close fails, as that line may be a pinhole
// still open.
TEST_F(PinholeCommandsTest, ABrokenLineIsNamedAndKeptAndTheOthersStillClose) {
    const std::string bad = "7\t8000\tTCP\tnot-an-address\t60\t0";
    scratch_.Write(kKeptPinholesFile, bad + "\n5\t8000\tTCP\t2001:db8::2\t60\t" +
                                          std::to_string(std::time(nullptr)) + "\n");
    glb_SwitchText = "/close_hide";
    Answer("DeletePortMapping", {});
    Answer("AddPinhole", {{"UniqueID", "5"}});
    Answer("DeletePinhole", {});
    EXPECT_EQ(kCommandFailed, CloseCommand(ui_, fields_));
    EXPECT_EQ(2, ui_.ExitCode());
    EXPECT_EQ(std::vector<std::string>{"5"}, Sent("DeletePinhole", "UniqueID"));
    EXPECT_NE(Report().find("[2001:db8::2]:8000(TCP)"), std::string::npos) << Report();
    EXPECT_NE(Report().find("2行目"), std::string::npos) << Report();
    EXPECT_FALSE(scratch_.Exists(kKeptPinholesFile)) << "read into the store";
    EXPECT_EQ("Sluice openings 1\n" + bad + "\n", scratch_.Read(portmap::kKeptOpeningsFile));
}

}  // namespace
