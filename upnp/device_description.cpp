/*
 * Finds a router's UPnP control URL. FetchDeviceDescription downloads the description within the
 * session's remaining time. ControlUrlFromDescription parses it and takes the first requested
 * service type that has a control URL. When the caller asks for the matched type, it can fall back
 * to any WAN IP or PPP connection service. It then resolves that URL against URLBase or the
 * location. On success it also fills the glb_ model strings and records the location and its host;
 * ReadXmlText reads one XPath value from a file the same way.
 */
#include "upnp/device_description.h"

#include <uriparser/Uri.h>

#include <cstring>

#include "foundation/memfile.h"
#include "foundation/trace.h"
#include "net/router_http.h"
#include "net/url.h"
#include "platform/charset.h"
#include "platform/xmlhttp.h"
#include "upnp/session_deadline.h"
#include "upnp/xml_text.h"

// These are set only by a successful ControlUrlFromDescription; the location and host keep earlier
// values after a failure.
std::string glb_Location;
std::string glb_RouterHost;
std::string glb_ModelDescription;
std::string glb_ModelName;
std::string glb_ModelNumber;
std::string glb_ModelURL;
std::string glb_Manufacturer;

namespace {

const int kFetchTimeLimitMs = 5000;

struct ModelValue {
    const char* expression;
    std::string* value;
};
// Each XPath expression is read into the global it points to and cleared by ClearModelValues.
const ModelValue kModelValues[] = {
    {"//device/modelDescription", &glb_ModelDescription}, {"//device/modelName", &glb_ModelName},
    {"//device/modelNumber", &glb_ModelNumber},           {"//device/modelURL", &glb_ModelURL},
    {"//device/manufacturer", &glb_Manufacturer},
};

// A parsed URI that frees itself.
struct Uri {
    UriUriA uri{};
    bool valid = false;

    Uri() = default;
    explicit Uri(const std::string& text) {
        const char* errorAt = nullptr;
        // valid guards the destructor: members are freed only when parsing or joining succeeded.
        valid = uriParseSingleUriA(&uri, text.c_str(), &errorAt) == URI_SUCCESS;
    }
    ~Uri() {
        if (valid) uriFreeUriMembersA(&uri);
    }
    Uri(const Uri&) = delete;
    Uri& operator=(const Uri&) = delete;
};

std::string UriText(const UriUriA& uri) {
    int length = 0;
    // Takes the length first and writes into a buffer one longer for the NUL, then trims it; any
    // failure gives "".
    if (uriToStringCharsRequiredA(&uri, &length) != URI_SUCCESS) return "";
    std::string text(length + 1, '\0');
    if (uriToStringA(&text[0], &uri, length + 1, nullptr) != URI_SUCCESS) return "";
    text.resize(length);
    return text;
}

}  // namespace

std::string CombineUrl(const std::string& base, const std::string& reference) {
    Uri baseUri(base);
    Uri referenceUri(reference);
    if (!baseUri.valid || !referenceUri.valid) return "";
    Uri joined;
    joined.valid = uriAddBaseUriA(&joined.uri, &referenceUri.uri, &baseUri.uri) == URI_SUCCESS;
    return joined.valid ? UriText(joined.uri) : "";
}

namespace {

std::string Trimmed(const std::string& text) {
    const char* blanks = " \t\r\n";
    size_t first = text.find_first_not_of(blanks);
    // Text made only of blanks gives "".
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

void ClearModelValues() {
    for (const ModelValue& model : kModelValues) model.value->clear();
}

// The control URL of the service of type serviceType, traced when missing.
std::string SelectControlUrl(const pugi::xml_document& document, const std::string& serviceType) {
    // XPath compares the element's whole text, so an element with blanks around its type does not
    // match here.
    std::string query = "//service[serviceType=\"" + serviceType + "\"]/controlURL";
    std::string controlUrl;
    if (!SelectText(document, query, controlUrl) || controlUrl.empty()) {
        Trace("GetControlURL() selectSingleNode error: ", query, 0);
        return "";
    }
    return controlUrl;
}

const char* const kWanConnectionPrefixes[] = {
    "urn:schemas-upnp-org:service:WANIPConnection:",
    "urn:schemas-upnp-org:service:WANPPPConnection:",
    "urn:dslforum-org:service:WANIPConnection:",
    "urn:dslforum-org:service:WANPPPConnection:",
};

bool IsWanConnectionType(const std::string& type) {
    for (const char* prefix : kWanConnectionPrefixes) {
        // A prefix match accepts any version suffix, such as WANIPConnection:1 or :2.
        if (type.compare(0, std::strlen(prefix), prefix) == 0) return true;
    }
    return false;
}

// The type of the first service in the description that is a WAN connection
// service of any version or form and has a control URL, or "".
std::string AnyWanConnectionType(const pugi::xml_document& document) {
    for (const pugi::xpath_node& found : document.select_nodes("//service")) {
        std::string type = Trimmed(found.node().child_value("serviceType"));
        if (IsWanConnectionType(type) && !Trimmed(found.node().child_value("controlURL")).empty())
            return type;
    }
    return std::string();
}

}  // namespace

bool FetchDeviceDescription(const char* location, std::string& description) {
    platform::XmlHttpRequest request;
    request.url = location;
    // The fetch gets at most 5 s, less when the session has less left; with none left, no request
    // is sent.
    request.timeLimitMs = SessionTimeLeft(kFetchTimeLimitMs);
    if (request.timeLimitMs <= 0) return false;
    platform::XmlHttpAnswer answer;
    platform::XmlHttpResult result = OwnHttpSend(request, answer);
    // Only a missing handle or a non-200 status is traced; other send failures return false
    // silently.
    if (result == platform::XmlHttpResult::kNoHandle) {
        Trace("GetControlURL() CreateInstance error:", location, 0);
        return false;
    }
    if (result != platform::XmlHttpResult::kOk) return false;
    if (answer.status != 200) {
        Trace("GetControlURL() http-GET http-status error: ", location, answer.status);
        return false;
    }
    description.swap(answer.body);
    return true;
}

std::string ControlUrlFromDescription(const std::string& description, const char* location,
                                      const std::vector<std::string>& serviceTypes,
                                      std::string* matchedType) {
    // Model strings are cleared first, so a description that fails to parse leaves them empty
    // rather than holding an earlier router's values.
    ClearModelValues();
    pugi::xml_document document;
    if (!LoadXml(document, description)) return "";
    Trace("GetControlURL() responseText: ", platform::Utf8ToCp932(description), 0);
    std::string controlUrl;
    std::string type;
    // Requested types are tried in order, and the first one with a control URL wins.
    for (size_t i = 0; i < serviceTypes.size() && controlUrl.empty(); ++i) {
        type = serviceTypes[i];
        controlUrl = SelectControlUrl(document, type);
    }
    // The fallback runs only when matchedType is given, and the type it finds is reported through
    // that pointer.
    if (controlUrl.empty() && matchedType) {
        type = AnyWanConnectionType(document);
        if (!type.empty()) controlUrl = SelectControlUrl(document, type);
    }
    if (controlUrl.empty()) return "";
    if (matchedType) *matchedType = type;
    std::string base;
    // URLBase takes precedence; when it is missing or empty, relative URLs resolve against the
    // location.
    if (!SelectText(document, "//URLBase", base) || base.empty()) base = location;
    for (const ModelValue& model : kModelValues)
        SelectText(document, model.expression, *model.value);
    glb_Location = location;
    // Keeps only the host; the default port 80 matters only to ParseUrl.
    glb_RouterHost = ParseUrl(location, "80").host;
    return CombineUrl(base, controlUrl);
}

std::string ControlUrlFromDescription(const std::string& description, const char* location,
                                      const char* serviceType) {
    // No matchedType is passed, so there is no fallback to other WAN services.
    return ControlUrlFromDescription(description, location, std::vector<std::string>{serviceType});
}

std::string GetControlURL(const char* location, const std::vector<std::string>& serviceTypes) {
    // Clearing here as well means a failed fetch also leaves the model strings empty.
    ClearModelValues();
    std::string description;
    if (!FetchDeviceDescription(location, description)) return "";
    return ControlUrlFromDescription(description, location, serviceTypes);
}

std::string GetControlURL(const char* location, const char* serviceType) {
    return GetControlURL(location, std::vector<std::string>{serviceType});
}

void ReadXmlText(const char* path, const char* expression, std::string& text) {
    text.clear();
    MemFile* file = MemOpen(path, "fr");
    if (file == nullptr) return;
    // The bytes are copied before MemClose, so parsing reads a buffer that outlives the file
    // handle.
    std::string bytes(MemData(file), MemLength(file));
    MemClose(file);
    pugi::xml_document document;
    if (LoadXml(document, bytes)) SelectText(document, expression, text);
}

// Clears every global this code sets, so each test starts without an earlier router's values.
void ResetDeviceDescriptionForTests() {
    glb_Location.clear();
    glb_RouterHost.clear();
    ClearModelValues();
}
