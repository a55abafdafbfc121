/*
 * Finds the LAN adapter and its default gateway, and publishes them in glb_GateWy and
 * glb_LocalAdapterIP. Get_glb_GateWy gets the adapter list from ScannedAdapters (the system's
 * list, or one set by SetAdaptersForTests) and passes it, with a name server, to ChooseAdapter.
 * ChooseAdapter makes a sortable text record for each adapter with a usable gateway, sorts the
 * records, and walks back from the newest lease until TakeRecord accepts one. If none is accepted,
 * the name server stands in as the gateway. ResetAdapterScanForTests drops the test list and
 * empties both results.
 */
#include "app/adapter_scan.h"

#include <cstdio>

#include "foundation/strlist.h"
#include "foundation/trace.h"

std::string glb_GateWy;
std::string glb_LocalAdapterIP;

namespace {

// While this is true, ScannedAdapters returns g_givenAdapters and Get_glb_GateWy uses
// g_givenNameServer instead of asking the system.
bool g_useGivenAdapters = false;
std::vector<platform::AdapterAddress> g_givenAdapters;
std::string g_givenNameServer;

// "%08x\t%s\t%s": lease-obtained time, gateway, address. The fixed-width
// hexadecimal time makes byte order the order from oldest to newest lease.
std::string AdapterRecord(const platform::AdapterAddress& adapter) {
    char time[16];
    // Example: an obtained time of 255 gives "000000ff", so the record begins "000000ff\t".
    std::snprintf(time, sizeof time, "%08x", static_cast<unsigned>(adapter.obtainedTime));
    return std::string(time) + "\t" + adapter.gateway + "\t" + adapter.address;
}

// Sets glb_GateWy and glb_LocalAdapterIP from a record when its gateway
// matches the router host (or no host is given).
bool TakeRecord(const std::string& record, const char* routerHost) {
    size_t first = record.find('\t');
    size_t second = record.find('\t', first + 1);
    std::string gateway = record.substr(first + 1, second - first - 1);
    if (routerHost && gateway != routerHost) return false;
    glb_GateWy = gateway;
    glb_LocalAdapterIP = record.substr(second + 1);
    return true;
}

}  // namespace

bool HasUsableGateway(const platform::AdapterAddress& adapter) {
    return !adapter.gateway.empty() && adapter.gateway[0] != '0';
}

std::vector<platform::AdapterAddress> ScannedAdapters() {
    if (g_useGivenAdapters) return g_givenAdapters;
    std::vector<platform::AdapterAddress> adapters;
    platform::ListAdapterAddresses(&adapters);
    return adapters;
}

void ChooseAdapter(const std::vector<platform::AdapterAddress>& adapters,
                   const std::string& nameServer, const char* routerHost) {
    // Both results are emptied first, so a scan that accepts no record cannot leave the previous
    // scan's address behind.
    glb_GateWy.clear();
    glb_LocalAdapterIP.clear();
    StrList records;
    for (const platform::AdapterAddress& adapter : adapters) {
        if (HasUsableGateway(adapter)) records.Add(AdapterRecord(adapter).c_str());
    }
    records.Sort();
    // Counting down from the last sorted record tries the newest lease first. The first record
    // TakeRecord accepts stops the walk; with a null routerHost, that is always the first record
    // tried.
    for (int index = records.Count() - 1; index >= 0; --index) {
        if (TakeRecord(records.GetAt(index), routerHost)) break;
    }
    // The fallback can itself be "" when there is no name server.
    if (glb_GateWy.empty()) glb_GateWy = nameServer;
}

void Get_glb_GateWy(const char* routerHost) {
    Trace("Get_glb_GateWy() S");
    ChooseAdapter(ScannedAdapters(),
                  g_useGivenAdapters ? g_givenNameServer : platform::FirstNameServer(), routerHost);
    Trace("Get_glb_GateWy() E");
}

void SetAdaptersForTests(const std::vector<platform::AdapterAddress>& adapters,
                         const std::string& nameServer) {
    g_useGivenAdapters = true;
    g_givenAdapters = adapters;
    g_givenNameServer = nameServer;
}

void ResetAdapterScanForTests() {
    glb_GateWy.clear();
    glb_LocalAdapterIP.clear();
    g_useGivenAdapters = false;
    g_givenAdapters.clear();
    g_givenNameServer.clear();
}
