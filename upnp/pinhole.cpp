/*
 * Finds and drives the router's IPv6 firewall service, keeping what it found in the glb_Pinhole
 * globals that every action reads. FindPinholeService picks this computer's global IPv6 address
 * and sends one multicast SSDP search from it. It then fetches descriptions until one yields a
 * control URL, and reads the firewall status. glb_PinholeState becomes kPinholeReady only when all
 * of these succeed; until then the actions refuse with -1. Each action goes through Send, which
 * sets the source address and turns a refusal into glb_PinholeErrorCode and glb_PinholeMessage.
 */
#include "upnp/pinhole.h"

#include <set>
#include <vector>

#include "foundation/ip_protocol.h"
#include "foundation/text_catalogue.h"
#include "foundation/trace.h"
#include "net/own_ipv6_address.h"
#include "platform/ipv6_address.h"
#include "platform/udp6.h"
#include "upnp/device_description.h"
#include "upnp/pinhole_errors.h"
#include "upnp/session_deadline.h"
#include "upnp/soap_fault.h"
#include "upnp/soap_request.h"
#include "upnp/ssdp_searcher.h"

int glb_PinholeState = kPinholeNotTried;
std::string glb_PinholeMessage;
int glb_PinholeErrorCode = 0;
std::string glb_PinholeControlURL;
std::string glb_PinholeAddress;

namespace {

// The lease of a pinhole about to be deleted.
constexpr int kShortestOwnLease = 60;

constexpr int kSuccess = 200;
constexpr int kNoSuchEntry = 704;
// Caps the time spent fetching descriptions after the search, shared by all answers through the
// session deadline.
constexpr int kSearchCapMs = 20000;
constexpr char kSsdpGroup[] = "ff02::c";

// Where requests go out from when not from glb_PinholeAddress (tests only).
std::string g_sendFromForTests;

// Multicast to the link-local SSDP group on port 1900, asking only for the firewall service type.
// MX 2 lets devices delay their answer by up to 2 s.
std::string SearchRequest() {
    return std::string("M-SEARCH * HTTP/1.1\r\nHOST: [FF02::C]:1900\r\n") +
           "MAN: \"ssdp:discover\"\r\nMX: 2\r\nST: " + kIpv6FirewallType + "\r\n\r\n";
}

// Gives the IP protocol numbers the service takes: 6 for TCP, 17 for UDP. Any other text gives
// nullptr, so AddPinhole sends nothing.
const char* ProtocolNumber(const std::string& protocol) {
    std::optional<IpProtocol> read = ParseIpProtocol(protocol);
    if (!read) return nullptr;
    return *read == IpProtocol::kTcp ? "6" : "17";
}

int NotOffered(const std::string& message) {
    glb_PinholeMessage = message;
    glb_PinholeState = kPinholeNotOffered;
    return glb_PinholeState;
}

int Failed(const std::string& message) {
    glb_PinholeMessage = message;
    glb_PinholeState = kPinholeFailed;
    return glb_PinholeState;
}

// The control URL of the first answering router whose description lists the
// service, "" when none does.
std::string ControlUrlFromAnswers(const std::vector<std::string>& answers) {
    // Several answers may carry the same LOCATION; the set makes each description be fetched once.
    std::set<std::string> examined;
    for (const std::string& answer : answers) {
        std::string location = PinholeLocationFromAnswer(answer);
        if (location.empty() || !examined.insert(location).second) continue;
        // Checked before each fetch, so once the 20 s deadline passes, the loop stops and returns
        // "".
        if (SessionDeadlinePassed()) break;
        std::string url = GetControlURL(location.c_str(), kIpv6FirewallType);
        Trace("FindPinholeService() control URL", url);
        // Only an absolute URL with an IPv6 literal host is used, because requests must leave from
        // the IPv6 address. Any other form moves on to the next answer.
        if (url.rfind("http://[", 0) == 0) return url;
    }
    return "";
}

std::string SearchControlUrl(const std::string& address, int* error) {
    platform::Udp6Question question;
    question.source = address;
    // The search goes out on the interface that holds the address, since ff02::c reaches only one
    // link.
    question.interfaceIndex = platform::InterfaceIndex(platform::InterfaceOfIpv6Address(address));
    question.group = kSsdpGroup;
    question.request = SearchRequest();
    question.enough = [](const std::string& answer) {
        return !PinholeLocationFromAnswer(answer).empty();
    };
    std::vector<std::string> answers;
    *error = platform::Udp6Ask(question, &answers);
    if (*error != 0) return "";
    // The deadline starts after the search, so the 20 s covers only the description fetches. It is
    // ended before returning so it does not carry into later requests.
    StartSessionDeadline(kSearchCapMs);
    std::string url = ControlUrlFromAnswers(answers);
    EndSessionDeadline();
    return url;
}

int ReadyAfterStatus() {
    bool enabled = false, allowed = false;
    // Set before asking, because GetFirewallStatus refuses unless the state is ready. A refusal
    // then becomes kPinholeFailed, keeping the message Send wrote.
    glb_PinholeState = kPinholeReady;
    if (GetFirewallStatus(&enabled, &allowed) != 0) return Failed(glb_PinholeMessage);
    if (!enabled) {
        return NotOffered(Tr("ルーターのIPv6ファイアウォールは無効です（IPv6は開放不要です）"));
    }
    if (!allowed) {
        return NotOffered(
            Tr("ルーターはIPv6の受信許可（ピンホール）を許可していません（ルーターの設定を確認して"
               "ください）"));
    }
    glb_PinholeState = kPinholeReady;
    return glb_PinholeState;
}

// Sends the action from the opened address; 0, or -2 with the explained
// error in glb_PinholeMessage. code receives the UPnP error code, 0 for none.
int Send(SoapRequest& request, const char* action, int* code) {
    request.SetSourceAddress(g_sendFromForTests.empty() ? glb_PinholeAddress : g_sendFromForTests);
    request.CarryByOwnClient();
    *code = 0;
    // Cleared first, so a success, or an answer without a readable fault, leaves 0.
    glb_PinholeErrorCode = 0;
    if (request.InvokeEX(glb_PinholeControlURL) == kSuccess) return 0;
    SoapFault fault;
    if (ReadSoapFault(request.ResponseText(), fault)) *code = fault.code;
    glb_PinholeErrorCode = *code;
    glb_PinholeMessage = std::string(action) + "エラー(" + glb_PinholeControlURL + ")" +
                         PinholeFaultExplanation(request.ResponseText());
    Trace("Pinhole action failed", glb_PinholeMessage);
    return -2;
}

// A UniqueID is a ui2: 0 to 65535, in decimal digits.
bool IsUniqueId(const std::string& text) {
    // The length is checked before std::stol, so the value stays far inside long. "65536" has five
    // digits but is refused by the bound.
    if (text.empty() || text.size() > 5) return false;
    if (text.find_first_not_of("0123456789") != std::string::npos) return false;
    return std::stol(text) <= 65535;
}

bool Ready() {
    return glb_PinholeState == kPinholeReady;
}

}  // namespace

std::string PinholeLocationFromAnswer(const std::string& answer) {
    std::string type, location;
    if (ParseSsdpAnswer(answer, {kIpv6FirewallType}, &type, &location) != 2) return "";
    if (type != kIpv6FirewallType || location.rfind("http://[", 0) != 0) return "";
    return location;
}

int FindPinholeService(const std::string& address) {
    // Cleared first, so a failed search leaves no URL. The chosen address is stored even when it
    // is unusable.
    glb_PinholeControlURL.clear();
    ChosenIpv6 chosen = ChooseIpv6For(address);
    glb_PinholeAddress = chosen.address;
    // No global IPv6 address means the line offers nothing to open (-1). Any other unusable choice
    // is a failure (-2).
    if (chosen.found == platform::Ipv6AddressFound::kNoGlobal) return NotOffered(chosen.problem);
    if (!chosen.Usable()) return Failed(chosen.problem);
    int error = 0;
    glb_PinholeControlURL = SearchControlUrl(glb_PinholeAddress, &error);
    if (error != 0) {
        return Failed(Tr("IPv6でルーターを検索できません(エラー") + std::to_string(error) + ")");
    }
    if (glb_PinholeControlURL.empty()) {
        return NotOffered(Tr("IPv6ファイアウォールを操作できるルーターが見つかりません"));
    }
    return ReadyAfterStatus();
}

int AddPinhole(int port, const std::string& protocol, int lease, std::string* uniqueId) {
    const char* number = ProtocolNumber(protocol);
    if (!Ready() || number == nullptr) return -1;
    SoapRequest request(kIpv6FirewallType, "AddPinhole");
    // An empty RemoteHost and RemotePort 0 admit any remote host and port; only the internal side
    // is fixed.
    request.AddArgument("RemoteHost", "", "string");
    request.AddArgument("RemotePort", "0", "ui2");
    request.AddArgument("InternalClient", glb_PinholeAddress, "string");
    request.AddArgument("InternalPort", std::to_string(port), "ui2");
    request.AddArgument("Protocol", number, "ui2");
    request.AddArgument("LeaseTime", std::to_string(lease), "ui4");
    int code = 0;
    if (Send(request, "AddPinhole", &code) != 0) return -2;
    *uniqueId = request.GetResponseValue("UniqueID");
    // A UniqueID that is not a ui2 fails with -2, while *uniqueId still holds the text received.
    if (!IsUniqueId(*uniqueId)) {
        glb_PinholeMessage = Tr("AddPinholeの応答に正しいUniqueIDがありません");
        return -2;
    }
    glb_PinholeMessage = "AddPinhole成功([" + glb_PinholeAddress + "]:" + std::to_string(port) +
                         "," + *uniqueId + ")";
    return 0;
}

int DeletePinhole(const std::string& uniqueId) {
    if (!Ready()) return -1;
    SoapRequest request(kIpv6FirewallType, "DeletePinhole");
    request.AddArgument("UniqueID", uniqueId, "ui2");
    int code = 0;
    // 704 counts as deleted. glb_PinholeErrorCode then still reads 704 while the message reports
    // success.
    if (Send(request, "DeletePinhole", &code) != 0 && code != kNoSuchEntry) return -2;
    glb_PinholeMessage = "DeletePinhole成功(" + uniqueId + ")";
    return 0;
}

int DeleteOwnPinhole(int port, const std::string& protocol) {
    std::string uniqueId;
    // Asking again with the same port and protocol returns the id that holds them now, with its
    // lease cut to 60 s. The delete then acts on that id.
    int found = AddPinhole(port, protocol, kShortestOwnLease, &uniqueId);
    if (found != 0) return found;
    return DeletePinhole(uniqueId);
}

int CheckPinhole(const std::string& uniqueId) {
    if (!Ready()) return -1;
    SoapRequest request(kIpv6FirewallType, "GetPinholePackets");
    request.AddArgument("UniqueID", uniqueId, "ui2");
    int code = 0;
    return Send(request, "GetPinholePackets", &code);
}

int GetFirewallStatus(bool* firewallEnabled, bool* inboundAllowed) {
    if (!Ready()) return -1;
    SoapRequest request(kIpv6FirewallType, "GetFirewallStatus");
    int code = 0;
    if (Send(request, "GetFirewallStatus", &code) != 0) return -2;
    *firewallEnabled = request.GetResponseValue("FirewallEnabled") == "1";
    *inboundAllowed = request.GetResponseValue("InboundPinholeAllowed") == "1";
    return 0;
}

void SetPinholeServiceForTests(const std::string& controlUrl, const std::string& address,
                               const std::string& sendFrom) {
    g_sendFromForTests = sendFrom;
    glb_PinholeControlURL = controlUrl;
    glb_PinholeAddress = address;
    // Marked ready without a search or status check, so actions go straight to controlUrl.
    glb_PinholeState = kPinholeReady;
}

void ResetPinholeForTests() {
    glb_PinholeState = kPinholeNotTried;
    glb_PinholeMessage.clear();
    glb_PinholeErrorCode = 0;
    glb_PinholeControlURL.clear();
    glb_PinholeAddress.clear();
    g_sendFromForTests.clear();
}
