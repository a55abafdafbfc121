#include "upnp/igd_session.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "foundation/keyed_table.h"
#include "foundation/pump.h"
#include "foundation/settings.h"
#include "foundation/strlist.h"
#include "foundation/text_catalogue.h"
#include "foundation/trace.h"
#include "platform/clock.h"
#include "upnp/device_description.h"
#include "upnp/device_list.h"
#include "upnp/local_address.h"
#include "upnp/session_deadline.h"
#include "upnp/wan_address.h"

int glb_IgdState = 0;
std::string glb_IgdMessage;
std::string glb_ControlURL;
std::string glb_ServiceType;
std::string glb_WanIP;
uint32_t glb_LastSearchTick = 0;
std::string glb_DeviceListText;
std::string glb_ChosenDevice;
std::string glb_WanDiagnosis;

namespace {

constexpr char kPppType[] = "urn:schemas-upnp-org:service:WANPPPConnection:1";
constexpr char kIpType[] = "urn:schemas-upnp-org:service:WANIPConnection:1";

constexpr int kFirstPauseMs = 300;
constexpr int kPollStepMs = 300;
// With a give-up to ask, the steps are short, so that it is asked soon after
// it comes true (the way finder's head start) and not up to a step later.
constexpr int kGiveUpStepMs = 50;
constexpr int kBudgetMs = 3000;
constexpr uint32_t kRepeatSearchMs = 1600;
constexpr int kPauseAfterRepeatMs = 200;
constexpr int kPauseAfterAcceptMs = 100;
constexpr int kSessionCapMs = 20000;
// Without fixed pauses a polling step counts the time it waited, but at least
// this much, so that a flood of answers still uses up the budget.
constexpr int kLeastEventStepMs = 10;

const char* const kInitError = TrKey("IGDエラー2(初期化エラー)");
const char* const kNoResponse = TrKey("IGDエラー3(ルーター反応なし)");
const char* const kReceiveErrorText = TrKey("IGDエラー4(受信エラー)");
const char* const kDetected = TrKey("IGD検出OK");
const char* const kNoControlUrlRecord = TrKey("ctrlUrl取得不能");

std::unique_ptr<SsdpSearcher> g_searcher;
// The pairs of LOCATION and service type examined since the current session
// start or device search began: a device that answers again (every repeated
// search) costs nothing, while a device with two WAN services (a dead PPP
// link beside a working IP one) has each of them examined.
std::set<std::string> g_examined;
// The descriptions fetched meanwhile, by LOCATION ("" when the fetch failed):
// each device's description costs one fetch, however many answers it sends.
std::map<std::string, std::string> g_descriptions;
// The first router of the running or last UPnpInit that answered the WAN
// address query with no address, as CheckRooter left the session's values.
struct RouterWithoutWan {
    std::string controlUrl;
    std::string serviceType;
    std::string location;
    std::string host;
    std::string modelDescription;
    std::string modelName;
    std::string diagnosis;
};
std::optional<RouterWithoutWan> g_withoutWan;
// True while UPnpInit or SearchDevices runs; a handler that runs during one of
// their pauses must not start another on the same searcher.
bool g_busy = false;
// Whether a device with a WAN connection service answered since the current
// session start or device search began.
bool g_answered = false;
// The pace of the running UPnpInit or SearchDevices.
RouterPace g_pace = RouterPace::kPaused;

bool Paused() {
    return g_pace == RouterPace::kPaused;
}

void SearchPair(SsdpSearcher& searcher) {
    searcher.Search(kPppType, g_pace);
    searcher.Search(kIpType, g_pace);
}

// A polling pause that ends early when an answer is waiting. Returns what the
// step costs of the polling budget: the whole step with the fixed pauses,
// else the time waited.
int PollPause(SsdpSearcher& searcher, int ms) {
    uint32_t start = platform::TickCount();
    PumpSleepFor(ms, [&searcher](int step) { return searcher.AnswerWaiting(step); });
    if (Paused()) return ms;
    int waited = static_cast<int>(platform::TickCount() - start);
    return std::max(kLeastEventStepMs, std::min(ms, waited));
}

void PauseAfterAccept() {
    if (Paused()) PumpSleep(kPauseAfterAcceptMs);
}

// Opens the searcher and sends the first search pair; false (with the
// message set) when the searcher cannot be opened.
bool StartSearch(SsdpSearcher& searcher) {
    if (!searcher.WinsockStartup() || !searcher.Open()) {
        glb_IgdMessage = Tr(kInitError);
        return false;
    }
    glb_IgdMessage = Tr(kNoResponse);
    SearchPair(searcher);
    PollPause(searcher, kFirstPauseMs);
    return true;
}

void RepeatSearchWhenDue(SsdpSearcher& searcher) {
    uint32_t now = platform::TickCount();
    if (glb_LastSearchTick == 0) glb_LastSearchTick = now;
    if (now - glb_LastSearchTick <= kRepeatSearchMs) return;
    SearchPair(searcher);
    if (Paused()) PumpSleep(kPauseAfterRepeatMs);
    glb_LastSearchTick = now;
}

const std::string& SessionDescription(const std::string& location) {
    auto found = g_descriptions.find(location);
    if (found != g_descriptions.end()) return found->second;
    std::string description;
    if (!FetchDeviceDescription(location.c_str(), description)) description.clear();
    return g_descriptions.emplace(location, description).first->second;
}

// The control URL for the answered type, else for the other version-1 type,
// else for the IPv2 service that IGDv2 routers describe, else for any WAN
// connection service the description offers; matchedType receives the type
// of the service found, as the description names it.
std::string FindControlUrl(const std::string& location, const std::string& type,
                           std::string* matchedType) {
    const char* other = type.find("PPP") != std::string::npos ? kIpType : kPppType;
    const std::string& description = SessionDescription(location);
    if (description.empty()) return std::string();
    return ControlUrlFromDescription(description, location.c_str(),
                                     {type, other, kWanIpConnectionV2}, matchedType);
}

// "model (address)" of the device whose description was read last.
std::string DeviceName() {
    std::string model = glb_ModelName.empty() ? glb_ModelDescription : glb_ModelName;
    return model.empty() ? glb_RouterHost : model + " " + glb_RouterHost;
}

// The router was found but cannot be reached from the Internet: it named no
// WAN address, or one of a range that is never routed there.
std::string NoGlobalWanText(const std::string& wanAddress) {
    std::string text = std::string(Tr("ルーターは見つかりました")) + "(" + DeviceName() + ")" +
                       Tr("が、グローバルなWAN側IPアドレスを報告していません");
    if (!wanAddress.empty()) text += "(" + wanAddress + ")";
    return text + "\r\n" +
           Tr("プロバイダーのNAT(キャリアグレードNAT)の内側やIPv4 over "
              "IPv6の回線では、ルーターで開けたポートにインターネットから接続できません") +
           "\r\n(" + glb_ServiceType + ")";
}

void RememberRouterWithoutWan() {
    glb_WanDiagnosis = NoGlobalWanText("");
    if (g_withoutWan) return;
    g_withoutWan =
        RouterWithoutWan{glb_ControlURL,       glb_ServiceType, glb_Location,    glb_RouterHost,
                         glb_ModelDescription, glb_ModelName,   glb_WanDiagnosis};
}

// Starts a session start or device search: no other may start inside it, and
// it ends within the cap. False when one is already running.
bool EnterSession(RouterPace pace) {
    if (g_busy) {
        Trace("UPnpInit() already running");
        return false;
    }
    g_busy = true;
    g_pace = pace;
    g_examined.clear();
    g_descriptions.clear();
    g_answered = false;
    glb_WanDiagnosis.clear();
    g_withoutWan.reset();
    StartSessionDeadline(kSessionCapMs);
    return true;
}

void LeaveSession(SsdpSearcher& searcher) {
    searcher.Close();
    EndSessionDeadline();
    g_busy = false;
    g_pace = RouterPace::kPaused;
}

bool PollingGoesOn(int budget) {
    return budget < kBudgetMs && !SessionDeadlinePassed();
}

bool MatchesDesignation() {
    const char* designation = glb_Settings.Get(kDeviceDesignationKey);
    return *designation == '\0' || glb_RecvText.find(designation) != std::string::npos;
}

void AddRecordOnce(const std::string& record, StrList& records, KeyedTable& seen) {
    if (seen.GetInt(record) == 1) return;
    seen.SetInt(record, 1);
    records.Add(record.c_str());
}

// The listing record of a device that CheckRooter accepted or described.
std::string RecordOf(int result) {
    std::string uuid = UuidFromAnswer(glb_RecvText);
    switch (result) {
        case kRouterAccepted:
            return DeviceRecord(glb_ModelDescription, uuid, glb_Location, glb_RouterHost,
                                glb_WanIP);
        case kNoWanAddress:
            return DeviceRecord(glb_ModelDescription, uuid, glb_Location, glb_RecvFrom, "");
        default:
            return DeviceRecord(Tr(kNoControlUrlRecord), uuid, "", glb_RecvFrom, "");
    }
}

bool IsDevice(int result) {
    return result == kRouterAccepted || result == kNoWanAddress || result == kNoControlUrl;
}

}  // namespace

SsdpSearcher& SessionSearcher() {
    if (!g_searcher) g_searcher = std::make_unique<SsdpSearcher>();
    return *g_searcher;
}

void SetSessionSsdpTargetForTests(const SsdpTarget& target) {
    g_searcher = std::make_unique<SsdpSearcher>(target);
}

int CheckRooter() {
    SsdpSearcher& searcher = SessionSearcher();
    RepeatSearchWhenDue(searcher);
    Trace("CheckRooter() S");
    std::string type, location;
    int received = searcher.Recv(&type, &location, 0);
    // Only a failing socket ends the search: any device on the LAN can send
    // an answer with another status.
    if (received == -1) {
        glb_IgdMessage = Tr(kReceiveErrorText);
        return kReceiveError;
    }
    if (received != 2) return kNothingToActOn;
    if (!g_examined.insert(location + "\n" + type).second) {
        Trace("CheckRooter() Location examined already", location);
        return kNothingToActOn;
    }
    Trace("CheckRooter() IGD OK,Location:\n", location);
    Trace("CheckRooter() ControlURL() C", location);
    std::string serviceType;
    glb_ControlURL = FindControlUrl(location, type, &serviceType);
    Trace("CheckRooter() ControlURL() CE ControlURL=", glb_ControlURL);
    if (glb_ControlURL.empty()) {
        glb_IgdMessage = Tr("ControlUrl取得エラー(") + location + ")";
        return kNoControlUrl;
    }
    // The other search type may have led to this service already.
    if (serviceType != type && !g_examined.insert(location + "\n" + serviceType).second) {
        Trace("CheckRooter() Service examined already", serviceType);
        return kNothingToActOn;
    }
    // Every action names the service it is sent to, as its description does.
    glb_ServiceType = serviceType;
    if (!MatchesDesignation()) return kNothingToActOn;
    g_answered = true;
    Trace("CheckRooter() GetWANIPAdrress() C");
    std::string fault;
    if (!GetWANIPAdrress(&fault)) {
        glb_IgdMessage = Tr("WAN側IPアドレス取得エラー(") + glb_ServiceType + ")" + fault;
        if (glb_WanIPEmptyAnswer) RememberRouterWithoutWan();
        return kNoWanAddress;
    }
    bool global = ClassifyAddress(glb_WanIP) == kAddressGlobal;
    glb_WanDiagnosis = global ? std::string() : NoGlobalWanText(glb_WanIP);
    PauseAfterAccept();
    return kRouterAccepted;
}

// Until it succeeds the session counts as failed, so that a router command
// started by a handler during one of its pauses fails at once instead of
// using a router that is still being examined.
void UPnpInit(RouterPace pace, const std::function<bool()>& giveUp) {
    Trace("UPnpInit() S");
    if (!EnterSession(pace)) return;
    glb_IgdState = -1;
    SsdpSearcher& searcher = SessionSearcher();
    int step = giveUp ? kGiveUpStepMs : kPollStepMs;
    if (StartSearch(searcher)) {
        for (int budget = 0; PollingGoesOn(budget);) {
            if (giveUp && g_examined.empty() && giveUp()) {
                Trace("UPnpInit() search given up");
                break;
            }
            Trace("UPnpInit() CheckRooter() C", "", budget);
            int result = CheckRooter();
            if (result == kRouterAccepted) {
                glb_IgdState = 1;
                glb_IgdMessage = Tr(kDetected);
                PauseAfterAccept();
                break;
            }
            // A device without control URL or WAN address is not the router
            // (a TV, a NAS); a later answer may still be.
            if (result == kReceiveError) break;
            budget += PollPause(searcher, step);
        }
    }
    // Found, but with no WAN address to reach: that is the cause to name.
    if (glb_IgdState == -1 && !glb_WanDiagnosis.empty()) glb_IgdMessage = glb_WanDiagnosis;
    LeaveSession(searcher);
}

bool SessionDeviceAnswered() {
    return g_answered;
}

std::string SessionDeviceName() {
    return g_answered ? DeviceName() : std::string();
}

bool TakeRouterWithoutWanAddress() {
    if (glb_IgdState == 1 || g_busy || !g_withoutWan) return false;
    Trace("TakeRouterWithoutWanAddress()", g_withoutWan->controlUrl);
    glb_ControlURL = g_withoutWan->controlUrl;
    glb_ServiceType = g_withoutWan->serviceType;
    glb_Location = g_withoutWan->location;
    glb_RouterHost = g_withoutWan->host;
    glb_ModelDescription = g_withoutWan->modelDescription;
    glb_ModelName = g_withoutWan->modelName;
    glb_WanDiagnosis = g_withoutWan->diagnosis;
    glb_WanIP.clear();
    glb_WanIPEmptyAnswer = true;
    glb_IgdState = 1;
    glb_IgdMessage = Tr(kDetected);
    return true;
}

void SearchDevices() {
    Trace("UPnpInit() S");
    if (!EnterSession(RouterPace::kPaused)) return;
    glb_IgdState = -1;
    glb_DeviceListText.clear();
    StrList records;
    KeyedTable seen;
    SsdpSearcher& searcher = SessionSearcher();
    if (StartSearch(searcher)) {
        for (int budget = 0; PollingGoesOn(budget);) {
            Trace("UPnpInit() CheckRooter() C", "", budget);
            int result = CheckRooter();
            if (result == kReceiveError) break;
            if (IsDevice(result)) {
                glb_IgdState = 1;
                if (result == kRouterAccepted) glb_IgdMessage = Tr(kDetected);
                PauseAfterAccept();
                AddRecordOnce(RecordOf(result), records, seen);
            }
            budget += PollPause(searcher, kPollStepMs);
        }
    }
    ListDevices(records, &glb_DeviceListText, &glb_ChosenDevice);
    LeaveSession(searcher);
}

void ResetIgdSessionForTests() {
    glb_IgdState = 0;
    glb_IgdMessage.clear();
    glb_ControlURL.clear();
    glb_ServiceType.clear();
    glb_WanIP.clear();
    glb_WanIPEmptyAnswer = false;
    glb_LastSearchTick = 0;
    glb_DeviceListText.clear();
    glb_ChosenDevice.clear();
    g_searcher.reset();
    g_examined.clear();
    g_descriptions.clear();
    g_answered = false;
    glb_WanDiagnosis.clear();
    g_withoutWan.reset();
    g_busy = false;
    g_pace = RouterPace::kPaused;
    ResetSessionDeadlineForTests();
}
