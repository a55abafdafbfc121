/*
 * Asks the router for its WAN address through a GetExternalIPAddress SOAP action, storing the
 * reply in glb_WanIP and flagging a reply without an address.
 */
#include "upnp/wan_address.h"

#include "foundation/trace.h"
#include "upnp/igd_session.h"
#include "upnp/soap_fault.h"
#include "upnp/soap_request.h"

bool glb_WanIPEmptyAnswer = false;

bool GetWANIPAdrress(std::string* explanation) {
    Trace("GetWANIPAdrress() S");
    // Cleared first, so an Invoke failure never shows a flag left by an earlier call.
    glb_WanIPEmptyAnswer = false;
    SoapRequest request(glb_ServiceType, "GetExternalIPAddress");
    if (request.Invoke(glb_ControlURL) != 200) {
        Trace("GetWANIPAdrress() Invoke error", glb_ControlURL);
        if (explanation) *explanation = FaultExplanation(request.ResponseText());
        return false;
    }
    // Assigned before the check, so an empty answer also empties glb_WanIP.
    glb_WanIP = request.GetResponseValue("NewExternalIPAddress");
    if (!glb_WanIP.empty()) {
        Trace("GetWANIPAdrress() E glb_WanIP=", glb_WanIP);
        return true;
    }
    glb_WanIPEmptyAnswer = true;
    Trace("GetWANIPAdrress() NewExternalIPAddress解析失敗");
    Trace(request.ResponseText().c_str());
    return false;
}
