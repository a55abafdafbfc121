/*
 * Picks the LAN address a mapping should name, by the address mode setting. Mode 3 asks the router
 * session for the adapter whose gateway is the router's host. Mode 2 takes the adapter the scan
 * found. When either finds nothing, it rewrites the mode to 1 so later calls skip it. Mode 1, and
 * any unusable candidate, fall back to the computer's own address.
 */
#include "app/lan_address.h"

#include "app/adapter_scan.h"
#include "app/settings_keys.h"
#include "foundation/settings.h"
#include "portmap/gateway_mapping.h"
#include "upnp/device_description.h"
#include "upnp/igd_session.h"
#include "upnp/local_address.h"

namespace {

constexpr int kModeFixed = 0;
constexpr int kModeOwnName = 1;
constexpr int kModeNewestLease = 2;
constexpr int kModeRouterGateway = 3;

int AddressMode() {
    return glb_Settings.GetInt(key::kAddressMode);
}

void FallBackToOwnName() {
    glb_Settings.SetInt(key::kAddressMode, kModeOwnName);
}

// The adapter whose gateway is the router's host, once the router is known.
bool RouterAdapter(std::string* address) {
    // The router session is started only when it has not been tried; state -1 means no router was
    // found, so no adapter can match it.
    if (glb_IgdState == 0) UPnpInit();
    if (glb_IgdState == -1) return false;
    Get_glb_GateWy(glb_RouterHost.c_str());
    *address = glb_LocalAdapterIP;
    return !address->empty();
}

std::string OwnAddress() {
    std::string address;
    GetLocalIP(&address);
    return address;
}

bool Usable(const std::string& candidate) {
    return !candidate.empty() && candidate != "localhost" &&
           ClassifyAddress(candidate) != kAddressNotIpv4;
}

}  // namespace

std::string LanAddressProblem(const std::string& address) {
    return LanAddressRefusal(address, pcp::GatewayOnLoopback());
}

std::string ChooseLanAddress(const std::string& given) {
    std::string address;
    if (AddressMode() == kModeRouterGateway) {
        if (RouterAdapter(&address)) return address;
        FallBackToOwnName();
    }
    // Runs the scan without a router host, so mode 2 and later callers read this scan's adapter
    // from glb_LocalAdapterIP.
    Get_glb_GateWy();
    if (AddressMode() == kModeNewestLease) {
        if (!glb_LocalAdapterIP.empty()) return glb_LocalAdapterIP;
        FallBackToOwnName();
    }
    int mode = AddressMode();
    if (mode == kModeOwnName) return OwnAddress();
    // Mode 0 reads the fixed address, and a mode outside 0-3 takes the caller's address. For
    // example "localhost" or a non-IPv4 text is refused and replaced by the computer's own
    // address.
    std::string candidate = mode == kModeFixed ? glb_Settings.Get(key::kFixedAddress) : given;
    return Usable(candidate) ? candidate : OwnAddress();
}
