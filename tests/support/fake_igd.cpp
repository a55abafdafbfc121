/*
 * Builds the HTTP answers of a fake UPnP router for tests: SOAP response and fault envelopes,
 * device description XML, and an HTTP head whose framing follows an IgdScenario. ShapeAnswer joins
 * head and body into a FakeAnswer and adds the delay, segmenting or silence the scenario calls
 * for. FakeIgd routes the description GET on its FakeHttpServer when it is built and installs a
 * default action answer. Later calls replace that default, queue one-off answers, put a failing
 * PPP service ahead of the main one, or demand a SOAPAction header. ActionRequests then reads back
 * what the server recorded at the control path.
 */
#include "tests/support/fake_igd.h"

#include <cstdio>

namespace {

// Only the three statuses this file sends get a real phrase; any other code gets "Status", which
// still gives a well-formed status line.
const char* ReasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}

// Splits the body at its midpoint into two chunks, each preceded by its length in hex, then adds
// the zero-length last chunk. Example: "abcde" has half 2, so the result is
// "2\r\nab\r\n3\r\ncde\r\n0\r\n\r\n".
std::string Chunked(const std::string& body) {
    size_t half = body.size() / 2;
    std::string out;
    for (const std::string& piece : {body.substr(0, half), body.substr(half)}) {
        char size[16];
        // Chunk sizes are written in lowercase hex, as chunked transfer coding requires; "%zx"
        // matches the size_t argument.
        std::snprintf(size, sizeof size, "%zx", piece.size());
        out += std::string(size) + "\r\n" + piece + "\r\n";
    }
    return out + "0\r\n\r\n";
}

std::string Head(IgdScenario scenario, int status, size_t bodyLength) {
    // Under kLfOnlyHeads every head line, including the closing blank line, ends in a bare LF;
    // every other scenario uses CR LF.
    const char* end = scenario == IgdScenario::kLfOnlyHeads ? "\n" : "\r\n";
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + ReasonPhrase(status) + end;
    head += std::string("Content-Type: text/xml; charset=\"utf-8\"") + end;
    head += std::string("Server: Linux/5.10 UPnP/1.0 FakeIgd/1.0") + end;
    // Chunked answers declare Transfer-Encoding instead of a length, and kNoContentLength declares
    // neither, so the body ends only when the server closes the connection. Every other scenario
    // sends bodyLength, which ShapeAnswer takes from the unchunked body.
    if (scenario == IgdScenario::kChunked) {
        head += std::string("Transfer-Encoding: chunked") + end;
    } else if (scenario != IgdScenario::kNoContentLength) {
        head += "Content-Length: " + std::to_string(bodyLength) + end;
    }
    head += std::string("Connection: close") + end;
    // The extra line ending is the empty line that separates the head from the body.
    return head + end;
}

}  // namespace

// Each enumerator has a case, so "Unknown" is returned only for a value outside the enumeration.
const char* ScenarioName(IgdScenario scenario) {
    switch (scenario) {
        case IgdScenario::kNormal:
            return "Normal";
        case IgdScenario::kErrorStatus:
            return "ErrorStatus";
        case IgdScenario::kMissingElements:
            return "MissingElements";
        case IgdScenario::kLfOnlyHeads:
            return "LfOnlyHeads";
        case IgdScenario::kNoContentLength:
            return "NoContentLength";
        case IgdScenario::kSplitHead:
            return "SplitHead";
        case IgdScenario::kSlow:
            return "Slow";
        case IgdScenario::kSilent:
            return "Silent";
        case IgdScenario::kChunked:
            return "Chunked";
    }
    return "Unknown";
}

// Error status, missing elements and silence are the three scenarios in which the client gets no
// usable content. The other six deliver the same content through unusual framing or timing.
bool ScenarioDelivers(IgdScenario scenario) {
    return scenario != IgdScenario::kErrorStatus && scenario != IgdScenario::kMissingElements &&
           scenario != IgdScenario::kSilent;
}

// The response element is named action followed by "Response", in the serviceType namespace, and
// each output pair becomes one element in the order given. Names and values are pasted in
// unescaped, so callers pass text that needs no XML escaping.
std::string SoapResponseBody(const std::string& serviceType, const std::string& action,
                             const SoapOutputs& outputs) {
    std::string body =
        "<?xml version=\"1.0\"?>\r\n"
        "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">"
        "<s:Body><u:" +
        action + "Response xmlns:u=\"" + serviceType + "\">";
    for (const auto& output : outputs) {
        body += "<" + output.first + ">" + output.second + "</" + output.first + ">";
    }
    return body + "</u:" + action + "Response></s:Body></s:Envelope>\r\n";
}

// faultcode and faultstring are fixed. Only the number and the description vary, as in the (501,
// "ActionFailed") and (401, "Invalid Action") faults used below.
std::string SoapFaultBody(int errorCode, const std::string& description) {
    return "<?xml version=\"1.0\"?>\r\n"
           "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><s:Fault>"
           "<faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>"
           "<UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>" +
           std::to_string(errorCode) + "</errorCode><errorDescription>" + description +
           "</errorDescription></UPnPError></detail></s:Fault></s:Body></s:Envelope>\r\n";
}

// An empty serviceType leaves the service list empty. This is how kMissingElements produces a
// description without the service.
std::string DescriptionXml(const std::string& serviceType, const std::string& controlUrl,
                           const std::string& urlBase) {
    std::vector<std::pair<std::string, std::string>> services;
    if (!serviceType.empty()) services.emplace_back(serviceType, controlUrl);
    return DescriptionXml(services, urlBase);
}

// Nests root, WANDevice and WANConnectionDevice, and lists the services inside the innermost
// device in the given order. Every listed service gets the same serviceId; only the type and
// control URL differ between entries.
std::string DescriptionXml(const std::vector<std::pair<std::string, std::string>>& services,
                           const std::string& urlBase) {
    std::string xml =
        "<?xml version=\"1.0\"?>\r\n<root xmlns=\"urn:schemas-upnp-org:device-1-0\">\r\n"
        "  <specVersion><major>1</major><minor>0</minor></specVersion>\r\n";
    if (!urlBase.empty()) xml += "  <URLBase>" + urlBase + "</URLBase>\r\n";
    xml +=
        "  <device>\r\n"
        "    <deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType>\r\n"
        "    <friendlyName>Fake IGD</friendlyName>\r\n"
        "    <manufacturer>Sluice Tests</manufacturer>\r\n"
        "    <modelDescription>Loopback test router</modelDescription>\r\n"
        "    <modelName>FakeIgd</modelName>\r\n"
        "    <modelNumber>1</modelNumber>\r\n"
        "    <UDN>uuid:fa4e16d0-0000-4000-8000-000000000001</UDN>\r\n"
        "    <deviceList><device>\r\n"
        "      <deviceType>urn:schemas-upnp-org:device:WANDevice:1</deviceType>\r\n"
        "      <deviceList><device>\r\n"
        "        <deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1</deviceType>\r\n"
        "        <serviceList>\r\n";
    for (const auto& service : services) {
        xml += "          <service>\r\n            <serviceType>" + service.first +
               "</serviceType>\r\n            <serviceId>urn:upnp-org:serviceId:WANConn1"
               "</serviceId>\r\n            <controlURL>" +
               service.second + "</controlURL>\r\n          </service>\r\n";
    }
    return xml +
           "        </serviceList>\r\n"
           "      </device></deviceList>\r\n"
           "    </device></deviceList>\r\n"
           "  </device>\r\n</root>\r\n";
}

// kSilent returns before anything is built. For every other scenario the head's length comes from
// the unchunked body, even though kChunked leaves that length out of the head.
FakeAnswer ShapeAnswer(IgdScenario scenario, int status, const std::string& body) {
    if (scenario == IgdScenario::kSilent) return FakeAnswer::Silent();
    std::string head = Head(scenario, status, body.size());
    std::string payload = scenario == IgdScenario::kChunked ? Chunked(body) : body;
    FakeAnswer answer = FakeAnswer::Raw(head + payload);
    // The delay applies to the whole answer, head included.
    if (scenario == IgdScenario::kSlow) answer.delayMs = 1500;
    // With a CR LF head beginning "HTTP/1.1 200 OK", the first segment is "HTTP/1." (7 bytes). The
    // second runs up to but not including the final LF, and the third is that LF followed by the
    // payload.
    if (scenario == IgdScenario::kSplitHead) {
        // Cut inside the status line and inside the blank line that ends the head.
        answer.segments = {head.substr(0, 7), head.substr(7, head.size() - 8),
                           head.substr(head.size() - 1) + payload};
        // The pause separates the three segments, so a reader must assemble the head over several
        // reads.
        answer.pauseMs = 150;
    }
    return answer;
}

// Only the description follows the scenario given here; kErrorStatus turns it into a 404. Actions
// always start with a normal GetExternalIPAddress default, whatever the scenario.
FakeIgd::FakeIgd(const std::string& serviceType, IgdScenario scenario) : serviceType_(serviceType) {
    bool missing = scenario == IgdScenario::kMissingElements;
    int status = scenario == IgdScenario::kErrorStatus ? 404 : 200;
    // No urlBase is passed, so the description carries no URLBase element.
    std::string description = DescriptionXml(missing ? "" : serviceType, kControlPath);
    server_.Route("GET", kDescriptionPath, ShapeAnswer(scenario, status, description));
    AnswerActions(IgdScenario::kNormal, "GetExternalIPAddress",
                  {{"NewExternalIPAddress", kExternalAddress}});
}

// kErrorStatus answers actions with HTTP 500 and UPnP error 501. kMissingElements keeps a 200
// envelope but empties its outputs. The remaining scenarios change only framing and timing,
// through ShapeAnswer.
FakeAnswer FakeIgd::ActionAnswer(IgdScenario scenario, const std::string& action,
                                 const SoapOutputs& outputs) const {
    if (scenario == IgdScenario::kErrorStatus) {
        return ShapeAnswer(scenario, 500, SoapFaultBody(501, "ActionFailed"));
    }
    bool missing = scenario == IgdScenario::kMissingElements;
    return ShapeAnswer(scenario, 200,
                       SoapResponseBody(serviceType_, action, missing ? SoapOutputs() : outputs));
}

// Each call replaces the server's default answer, so the last call wins for every action that
// finds the queue empty.
void FakeIgd::AnswerActions(IgdScenario scenario, const std::string& action,
                            const SoapOutputs& outputs) {
    server_.SetDefault(ActionAnswer(scenario, action, outputs));
}

void FakeIgd::QueueAnswer(IgdScenario scenario, const std::string& action,
                          const SoapOutputs& outputs) {
    server_.Enqueue(ActionAnswer(scenario, action, outputs));
}

// Re-routes the description to list the PPP service first and the main service second, always
// shaped as kNormal with status 200. Any POST to the PPP control path gets HTTP 500 with UPnP
// error 501.
void FakeIgd::AddDeadPppServiceBefore() {
    const char ppp[] = "urn:schemas-upnp-org:service:WANPPPConnection:1";
    server_.Route("GET", kDescriptionPath,
                  ShapeAnswer(IgdScenario::kNormal, 200,
                              DescriptionXml({{ppp, kDeadPppPath}, {serviceType_, kControlPath}})));
    server_.Route("POST", kDeadPppPath,
                  ShapeAnswer(IgdScenario::kNormal, 500, SoapFaultBody(501, "ActionFailed")));
}

// The service type followed by '#' is passed in two forms, with and without a leading double
// quote, so a header value written either way is accepted. Other values get HTTP 500 carrying UPnP
// error 401.
void FakeIgd::RefuseOtherServiceTypes() {
    server_.RequireHeader("SOAPAction", {"\"" + serviceType_ + "#", serviceType_ + "#"},
                          ShapeAnswer(IgdScenario::kNormal, 500, SoapFaultBody(401, "Invalid Action")));
}

// Filters on the exact control path, so description GETs and posts to the dead PPP path are left
// out.
std::vector<FakeRequest> FakeIgd::ActionRequests() const {
    std::vector<FakeRequest> actions;
    for (const FakeRequest& request : server_.Requests()) {
        if (request.path == kControlPath) actions.push_back(request);
    }
    return actions;
}
