// The PortMap command and its list: the rows built from the router's
// records, which hosts are listed, deleting a selection with a failure in
// it, and the batch close-all with its exit codes.
#include "app/commands/port_map_list.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/commands/port_commands.h"
#include "app/commands/port_map_command.h"
#include "app/settings_keys.h"
#include "tests/app/app_test_base.h"

namespace {

// Load and the command both take the client address that makes a record this computer's, so this
// value, also put into glb_LocalAdapterIP in SetUp, makes three of the five mappings local;
// kOtherHost rows appear only when every mapping is shown.
constexpr char kThisComputer[] = "192.168.0.10";
constexpr char kOtherHost[] = "192.168.0.50";
// The delete-failure message; the tests expect it exactly once per failing delete run, however
// many deletes in that run fail.
constexpr char kDeleteFailed[] = "ポートマッピング削除に失敗しました";

// One router record as C strings; Record and EntryOutputs both read it, so a list loaded directly
// and a list the command builds from the fake router hold the same data.
struct Mapping {
    const char* port;
    const char* protocol;
    const char* client;
    const char* enabled;
};

// In the router's order: three for this computer, two for another host.
const Mapping kMappings[] = {
    {"8000", "TCP", kThisComputer, "1"}, {"9000", "UDP", kOtherHost, "1"},
    {"8001", "TCP", kThisComputer, "0"}, {"9001", "TCP", kOtherHost, "1"},
    {"8002", "UDP", kThisComputer, "1"},
};

std::string Record(const Mapping& m) {
    return std::string("\t") + m.port + "\t" + m.protocol + "\t" + m.port + "\t" + m.client + "\t" +
           m.enabled + "\tSluice" + m.port + "\t0";
}

// The same values as the named outputs of a GetGenericPortMappingEntry answer, in the form the
// fake router returns them.
SoapOutputs EntryOutputs(const Mapping& m) {
    return {{"NewRemoteHost", ""},
            {"NewExternalPort", m.port},
            {"NewProtocol", m.protocol},
            {"NewInternalPort", m.port},
            {"NewInternalClient", m.client},
            {"NewEnabled", m.enabled},
            {"NewPortMappingDescription", std::string("Sluice") + m.port},
            {"NewLeaseDuration", "0"}};
}

// Collects one column over all rows, so that one EXPECT_EQ can check both which rows are present
// and their order.
std::vector<std::string> Column(const std::vector<PortMapRow>& rows, int column) {
    std::vector<std::string> texts;
    for (const PortMapRow& row : rows) texts.push_back(row.columns[column]);
    return texts;
}

TEST(PortMapRowTest, ColumnTextsAndMarks) {
    // The internal port 9000 differs from the external 8000, so the mapping text shows the client
    // and its internal port after the arrow, and enabled "1" gives the 【○】 mark.
    PortMapRow on = PortMapRowFromRecord("\t8000\tTCP\t9000\t192.168.0.10\t1\tSluice8000T\t3600");
    EXPECT_EQ("8000(TCP)→192.168.0.10:9000【○】", on.columns[kColumnMapping]);
    EXPECT_EQ("Sluice8000T", on.columns[kColumnDescription]);
    EXPECT_EQ("3600", on.columns[kColumnLease]);
    EXPECT_EQ("8000", on.columns[kColumnPort]);
    EXPECT_EQ("TCP", on.columns[kColumnProtocol]);
    // Enabled "0" gives 【×】, and an empty description field stays empty without shifting the lease
    // field after it.
    PortMapRow off = PortMapRowFromRecord("\t8000\tUDP\t8000\t192.168.0.10\t0\t\t0");
    EXPECT_EQ("8000(UDP)→192.168.0.10:8000【×】", off.columns[kColumnMapping]);
    EXPECT_EQ("", off.columns[kColumnDescription]);
}

class PortMapListTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        RegisterSettingDefaults();
        AimAtFakeRouter();
        // The command path decides which router records are this computer's by comparing their
        // client with this address.
        glb_LocalAdapterIP = kThisComputer;
    }
    // The router lists these mappings, then answers the next index with an error.
    void RouterHolds(const std::vector<Mapping>& mappings) {
        for (const Mapping& m : mappings) {
            // Each queued answer is taken by the next index the command asks for, so the mappings
            // come back in kMappings order.
            igd_->QueueAnswer(IgdScenario::kNormal, "GetGenericPortMappingEntry", EntryOutputs(m));
        }
        // The error answer after the last mapping is what ends the command's index walk;
        // RouterHolds({}) queues only this answer, which gives an empty router.
        igd_->QueueAnswer(IgdScenario::kErrorStatus, "GetGenericPortMappingEntry", {});
    }
    void RouterHoldsAll() { RouterHolds({std::begin(kMappings), std::end(kMappings)}); }
    StrList AllRecords() const {
        StrList records;
        // Builds the five records in router order, for tests that load a PortMapList directly
        // without going through the fake router.
        for (const Mapping& m : kMappings) records.Add(Record(m).c_str());
        return records;
    }
    std::vector<std::string> Deleted() const {
        // Returns the external port of every DeletePortMapping request the fake router received,
        // in the order they were sent.
        return Sent("DeletePortMapping", "NewExternalPort");
    }
    void PortMap() { PortMapCommand(ui_, fields_); }

    MainFields fields_;
};

// Rows come out in reverse router order. With false only 8000, 8001 and 8002 are kept, giving
// 8002, 8001, 8000; with true all five records are reversed. Row 1 is 8001, whose enabled flag is
// "0", hence 【×】.
TEST_F(PortMapListTest, ListsThisComputerNewestFirst) {
    PortMapList list(ui_);
    list.Load(AllRecords(), kThisComputer, false);
    EXPECT_EQ((std::vector<std::string>{"8002", "8001", "8000"}), Column(list.Rows(), kColumnPort));
    EXPECT_EQ("8001(TCP)→192.168.0.10:8001【×】", list.Rows()[1].columns[kColumnMapping]);
    list.Load(AllRecords(), kThisComputer, true);
    EXPECT_EQ((std::vector<std::string>{"8002", "9001", "8001", "9000", "8000"}),
              Column(list.Rows(), kColumnPort));
}

TEST_F(PortMapListTest, CommandShowsRowsByAllPortView) {
    RouterHoldsAll();
    PortMap();
    // The first PortMap consumed every queued answer, so the router's list is queued again before
    // the second run.
    RouterHoldsAll();
    glb_Settings.Set(key::kAllPortView, "1");
    PortMap();
    ASSERT_EQ(2u, ui_.shownLists.size());
    EXPECT_EQ(3u, ui_.shownLists[0].size());
    EXPECT_EQ(5u, ui_.shownLists[1].size());
    EXPECT_TRUE(ui_.messages.empty());
    EXPECT_TRUE(ui_.exitCodes.empty());
}

// With the setting "0", Ctrl alone shows every host only when the effective user id is 0; with the
// setting "1", every host is shown without Ctrl.
TEST_F(PortMapListTest, CtrlAloneShowsAllOnlyToRoot) {
    glb_Settings.Set(key::kAllPortView, "0");
    EXPECT_FALSE(ShowAllMappings(ui_));
    ui_.ctrlHeld = true;
    EXPECT_EQ(geteuid() == 0, ShowAllMappings(ui_));
    glb_Settings.Set(key::kAllPortView, "1");
    ui_.ctrlHeld = false;
    EXPECT_TRUE(ShowAllMappings(ui_));
}

TEST_F(PortMapListTest, DeleteSelectedKeepsFailedRowWithOneMessage) {
    PortMapList list(ui_);
    list.Load(AllRecords(), kThisComputer, false);  // rows 8002, 8001, 8000
    // Deleted from the last selected row up: 8000 goes, 8001 fails, 8002 goes.
    igd_->QueueAnswer(IgdScenario::kNormal, "DeletePortMapping", {});
    // Answers are consumed in send order. Deletes run from the last selected row up (8000, 8001,
    // 8002), so this error lands on 8001.
    igd_->QueueAnswer(IgdScenario::kErrorStatus, "DeletePortMapping", {});
    igd_->QueueAnswer(IgdScenario::kNormal, "DeletePortMapping", {});
    // The return value is the number of failed deletes; the row that failed stays in the list, and
    // the rows deleted are removed.
    EXPECT_EQ(1, list.DeleteSelected({0, 1, 2}));
    EXPECT_EQ((std::vector<std::string>{"8000", "8001", "8002"}), Deleted());
    EXPECT_EQ((std::vector<std::string>{"8001"}), Column(list.Rows(), kColumnPort));
    EXPECT_EQ(std::vector<std::string>{kDeleteFailed}, ui_.messages);
    // Each request carries the protocol of its own row: 8000 TCP, 8001 TCP, 8002 UDP.
    EXPECT_EQ((std::vector<std::string>{"TCP", "TCP", "UDP"}),
              Sent("DeletePortMapping", "NewProtocol"));
}

TEST_F(PortMapListTest, DeleteSelectedIgnoresUnknownRowsAndUnselected) {
    PortMapList list(ui_);
    list.Load(AllRecords(), kThisComputer, false);
    // Row 2 (8000) is listed twice but deleted only once, and 7 and -1 lie outside the three rows
    // and are skipped. Nothing fails, so 0 is returned and no message appears.
    EXPECT_EQ(0, list.DeleteSelected({2, 2, 7, -1}));
    EXPECT_EQ((std::vector<std::string>{"8000"}), Deleted());
    EXPECT_EQ((std::vector<std::string>{"8002", "8001"}), Column(list.Rows(), kColumnPort));
    EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(PortMapListTest, InteractiveCloseAllFailureIsSilent) {
    PortMapList list(ui_);
    list.Load(AllRecords(), kThisComputer, false);
    // Every delete gets the error answer. CloseAll returns 3, all three rows stay, and the
    // interactive path shows no message.
    igd_->AnswerActions(IgdScenario::kErrorStatus, "DeletePortMapping", {});
    EXPECT_EQ(3, list.CloseAll());
    EXPECT_EQ(3, list.RowCount());
    EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(PortMapListTest, BatchCloseAllDeletesThisComputersMappingsWithoutWindow) {
    // With the "/closeall" switch the command deletes without showing a list and reports through
    // an exit code.
    glb_SwitchText = "/closeall";
    RouterHoldsAll();
    PortMap();
    // From the bottom row up: the oldest mapping goes first.
    EXPECT_EQ((std::vector<std::string>{"8000", "8001", "8002"}), Deleted());
    EXPECT_TRUE(ui_.shownLists.empty());
    EXPECT_TRUE(ui_.messages.empty());
    EXPECT_EQ(std::vector<int>{kExitBatchDone}, ui_.exitCodes);
}

TEST_F(PortMapListTest, BatchCloseAllWithOnlyOtherHostsDeletesNothing) {
    glb_SwitchText = "/closeall";
    // Only kOtherHost records are queued, so there is nothing of this computer's to delete, and
    // the run still ends as done.
    RouterHolds({kMappings[1], kMappings[3]});
    PortMap();
    EXPECT_TRUE(Deleted().empty());
    EXPECT_EQ(std::vector<int>{kExitBatchDone}, ui_.exitCodes);
}

TEST_F(PortMapListTest, BatchCloseAllFailureShowsMessageAndFails) {
    glb_SwitchText = "/closeall";
    // Messages are turned off, yet the batch failure message is still expected below.
    glb_Settings.Set(key::kMessageOff, "1");
    RouterHoldsAll();
    igd_->AnswerActions(IgdScenario::kErrorStatus, "DeletePortMapping", {});
    PortMap();
    // A failure does not stop the run: all three deletes are still sent.
    EXPECT_EQ(3u, Deleted().size());
    EXPECT_EQ(std::vector<std::string>{kDeleteFailed}, ui_.messages);
    EXPECT_EQ(std::vector<int>{kExitBatchFailed}, ui_.exitCodes);
}

TEST_F(PortMapListTest, NoMappings) {
    RouterHolds({});
    // An empty router list gives one message and no list window.
    PortMap();
    EXPECT_EQ(std::vector<std::string>{"開放されたポートが存在しないか、取得エラーです"},
              ui_.messages);
    EXPECT_TRUE(ui_.shownLists.empty());
    glb_SwitchText = "/closeall";
    RouterHolds({});
    // In batch mode an empty list adds no second message (the count stays at 1) and ends as done.
    PortMap();
    EXPECT_EQ(1u, ui_.messages.size());
    EXPECT_EQ(std::vector<int>{kExitBatchDone}, ui_.exitCodes);
}

TEST_F(PortMapListTest, NoRouter) {
    // With glb_IgdState -1 the command sends no router action. It stores the window's device field
    // in kDevice and shows nothing; in batch mode it ends with kExitBatchFailed instead.
    glb_IgdState = -1;
    ui_.window.device = "uuid:none";
    PortMap();
    EXPECT_TRUE(ui_.messages.empty());
    EXPECT_TRUE(ui_.exitCodes.empty());
    EXPECT_STREQ("uuid:none", glb_Settings.Get(key::kDevice));
    glb_SwitchText = "/closeall";
    PortMap();
    EXPECT_TRUE(ui_.messages.empty());
    EXPECT_EQ(std::vector<int>{kExitBatchFailed}, ui_.exitCodes);
    EXPECT_TRUE(igd_->ActionRequests().empty());
}

}  // namespace
