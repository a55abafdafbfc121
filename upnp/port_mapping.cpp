/*
 * Opens, closes and lists port mappings on the IGD session's router, starting the session on first
 * use. AddPortMapping and DeletePortMapping expand their port lists into single ports and call
 * _AddPortMapping or _DeletePortMapping for each. They pause between items and report progress
 * through an optional status hook. Results go to glb_IgdMessage and glb_AddPortMappingError.
 * GetMappingEntries walks the router's table by index into glb_MappingEntries.
 */
#include "upnp/port_mapping.h"

#include <vector>

#include "foundation/port_list.h"
#include "foundation/pump.h"
#include "foundation/text_catalogue.h"
#include "foundation/trace.h"
#include "upnp/igd_session.h"
#include "upnp/soap_fault.h"
#include "upnp/soap_request.h"

StrList glb_MappingEntries;
int glb_AddPortMappingError = 0;
std::string glb_MappingListFault;

namespace {

constexpr int kSuccess = 200;
constexpr int kPauseBeforeItemMs = 100;
constexpr int kMessagesPerPort = 100;

constexpr char kGetEntry[] = "GetGenericPortMappingEntry";
// The answer at the first index past the table's end.
constexpr int kUpnpArrayIndexInvalid = 713;
// Read in this order into each record, so the columns of a glb_MappingEntries line follow this
// order.
const char* const kEntryFields[] = {
    "NewRemoteHost",
    "NewExternalPort",
    "NewProtocol",
    "NewInternalPort",
    "NewInternalClient",
    "NewEnabled",
    "NewPortMappingDescription",
    "NewLeaseDuration",
};

StatusLineHook g_statusLineHook = nullptr;

void ShowStatus(const std::string& text) {
    if (g_statusLineHook) g_statusLineHook(text.c_str());
}

// Runs UPnpInit when the session was never tried; false when it failed.
bool SessionAvailable() {
    // Only state 0 runs UPnpInit, and only -1 counts as failure, so a session tried before is not
    // retried here.
    if (glb_IgdState == 0) UPnpInit();
    return glb_IgdState != -1;
}

std::string MappingDescription(const std::string& prefix, long port, const std::string& protocol) {
    std::string description = prefix + std::to_string(port);
    // The protocol's first letter tags the port: prefix "App", port 8080 and "TCP" give
    // "App8080T".
    if (!protocol.empty()) description += protocol[0];
    return description;
}

std::string MappingRecord(const SoapRequest& request) {
    std::string record = request.GetResponseValue(kEntryFields[0]);
    for (size_t i = 1; i < sizeof kEntryFields / sizeof kEntryFields[0]; ++i) {
        // The eight fields are joined by tabs, so a record has seven separators, with empty fields
        // kept in place.
        record += '\t' + request.GetResponseValue(kEntryFields[i]);
    }
    return record;
}

// "" when the failed answer of request says the table has no more entries,
// else what the user is told about it.
std::string ListingFault(const SoapRequest& request, int status, int index) {
    SoapFault fault;
    bool faultRead = ReadSoapFault(request.ResponseText(), fault);
    // 713 past the last index is the normal end of the table, so the listing ends with no fault
    // text.
    if (faultRead && fault.code == kUpnpArrayIndexInvalid) return std::string();
    std::string text = Tr("GetGenericPortMappingEntryエラー(") + glb_ControlURL + ", index " +
                       std::to_string(index) + ")";
    if (faultRead) return text + FaultExplanation(request.ResponseText());
    if (status > 0) return text + " HTTP " + std::to_string(status);
    return text + Tr(" ルーターが応答しませんでした");
}

}  // namespace

void SetStatusLineHook(StatusLineHook hook) {
    g_statusLineHook = hook;
}

int _AddPortMapping(const std::string& wanPort, const std::string& protocol,
                    const std::string& lanPort, const std::string& lanAddress,
                    const std::string& description, int leaseSeconds) {
    Trace("_AddPortMapping() S");
    // Reset on every call, so it holds only this call's UPnP code, and stays 0 for a failure
    // without one.
    glb_AddPortMappingError = 0;
    if (!SessionAvailable()) return -1;
    Trace("_AddPortMapping() Send() C");
    SoapRequest request(glb_ServiceType, "AddPortMapping");
    request.AddArgument("NewRemoteHost", "", "string");
    request.AddArgument("NewExternalPort", wanPort, "ui2");
    request.AddArgument("NewProtocol", protocol, "string");
    request.AddArgument("NewInternalPort", lanPort, "ui2");
    request.AddArgument("NewInternalClient", lanAddress, "string");
    request.AddArgument("NewEnabled", "1", "ui2");
    request.AddArgument("NewPortMappingDescription", description, "string");
    request.AddArgument("NewLeaseDuration", std::to_string(leaseSeconds), "ui4");
    // Any status other than 200 returns -2, including no answer at all; -1 is kept for a missing
    // session.
    if (request.Invoke(glb_ControlURL) != kSuccess) {
        SoapFault fault;
        if (ReadSoapFault(request.ResponseText(), fault)) glb_AddPortMappingError = fault.code;
        glb_IgdMessage = Tr("AddPortMappingエラー(") + glb_ControlURL + ")" +
                         FaultExplanation(request.ResponseText());
        Trace("_AddPortMapping() ControlURL Invoke error");
        return -2;
    }
    glb_IgdMessage = Tr("AddPortMapping成功(") + glb_ControlURL + "," + wanPort + ")";
    Trace("_AddPortMapping() E AddPortMapping OK");
    return 0;
}

int AddPortMapping(const std::string& wanPorts, const std::string& protocol,
                   const std::string& lanPorts, const std::string& lanAddress,
                   const std::string& descriptionPrefix) {
    ShowStatus(wanPorts + "(" + protocol + ") Open...");
    Trace("AddPortMapping() S");
    std::vector<PortToOpen> ports = PortsToOpen(wanPorts, lanPorts);
    int result = -1;
    for (const PortToOpen& port : ports) {
        // The pause comes only before the first port of each list item. Messages are pumped before
        // every port.
        if (port.firstOfItem) PumpSleep(kPauseBeforeItemMs);
        PumpMessages(kMessagesPerPort);
        result = _AddPortMapping(std::to_string(port.wanPort), protocol,
                                 std::to_string(port.lanPort), lanAddress,
                                 MappingDescription(descriptionPrefix, port.wanPort, protocol));
        // Stops at the first failure, and mappings already added stay. An empty expansion returns
        // -1 without contacting the router.
        if (result != 0) return result;
    }
    Trace("AddPortMapping() E");
    return result;
}

std::vector<PortPair> ExpandPortLists(const std::string& wanPorts, const std::string& protocol,
                                      const std::string& lanPorts,
                                      const std::string& descriptionPrefix) {
    std::vector<PortPair> pairs;
    for (const PortToOpen& port : PortsToOpen(wanPorts, lanPorts)) {
        pairs.push_back({port.wanPort, port.lanPort,
                         MappingDescription(descriptionPrefix, port.wanPort, protocol)});
    }
    return pairs;
}

int _DeletePortMapping(const std::string& wanPort, const std::string& protocol) {
    Trace("DeletePortMapping() S");
    if (!SessionAvailable()) return -1;
    SoapRequest request(glb_ServiceType, "DeletePortMapping");
    request.AddArgument("NewRemoteHost", "", "string");
    request.AddArgument("NewExternalPort", wanPort, "ui2");
    request.AddArgument("NewProtocol", protocol, "string");
    if (request.Invoke(glb_ControlURL) != kSuccess) {
        glb_IgdMessage = Tr("DeletePortMappingエラー(") + glb_ControlURL + ")" +
                         FaultExplanation(request.ResponseText());
        return -1;
    }
    glb_IgdMessage = Tr("DeletePortMapping成功(") + glb_ControlURL + "," + wanPort + ")";
    Trace("DeletePortMapping() E");
    return 0;
}

int DeletePortMapping(const std::string& wanPorts, const std::string& protocol) {
    ShowStatus(wanPorts + "(" + protocol + ") Close...");
    Trace("DeletePortMapping() S");
    int result = -1;
    // Every port is tried even after a failure, and the result is that of the last port. A refusal
    // here returns -1, not -2.
    for (const PortToClose& port : PortsToClose(wanPorts)) {
        if (port.firstOfItem) PumpSleep(kPauseBeforeItemMs);
        result = _DeletePortMapping(std::to_string(port.wanPort), protocol);
    }
    Trace("DeletePortMapping() E");
    return result;
}

int GetMappingEntries(int limit, RouterPace pace) {
    Trace("GetMappingEntries() S");
    // Cleared first, so after a failed session the entries are empty and glb_MappingListFault
    // carries the session's message.
    glb_MappingEntries.Clear();
    glb_MappingListFault.clear();
    int count = 0;
    bool session = SessionAvailable();
    if (!session) glb_MappingListFault = glb_IgdMessage;
    if (session) {
        SoapRequest request(glb_ServiceType, kGetEntry);
        for (int index = 0; count < limit; ++index) {
            if (pace == RouterPace::kPaused) PumpSleep(kPauseBeforeItemMs);
            // One request is reused: its arguments are cleared and its action set again before
            // each index, starting at 0.
            request.ClearArguments();
            request.SetAction(glb_ServiceType, kGetEntry);
            request.AddArgument("NewPortMappingIndex", std::to_string(index), "ui2");
            int status = request.Invoke(glb_ControlURL);
            // Any failure ends the walk; entries read before it are kept and counted.
            if (status != kSuccess) {
                glb_MappingListFault = ListingFault(request, status, index);
                break;
            }
            glb_MappingEntries.Add(MappingRecord(request).c_str());
            ++count;
        }
    }
    Trace("GetMappingEntries() E Entries Cnt=", "", count);
    return count;
}

void ResetPortMappingForTests() {
    glb_MappingEntries.Clear();
    glb_MappingListFault.clear();
    glb_AddPortMappingError = 0;
    g_statusLineHook = nullptr;
}
