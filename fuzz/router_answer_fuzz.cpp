// A router's whole answer to a request of the program's own client, framed as
// HTTP/1.1 frames it (lengths, chunks, interim heads, connections left open):
// the input is served from a loopback server, and a SOAP-like POST goes to it.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/loopback_server.h"
#include "net/router_http.h"

namespace {

constexpr int kLimitMs = 2000;
constexpr size_t kMaxBodyBytes = 1024 * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static LoopbackServer server;
    server.SetAnswer(std::string(reinterpret_cast<const char*>(data), size));
    platform::XmlHttpRequest request;
    request.method = "POST";
    request.url = "http://127.0.0.1:" + server.PortText() + "/ctl/IPConn";
    request.headers = {"SOAPAction: \"urn:schemas-upnp-org:service:WANIPConnection:1#X\""};
    request.body = "<s:Envelope/>";
    request.timeLimitMs = kLimitMs;
    platform::XmlHttpAnswer answer;
    platform::XmlHttpResult result = OwnHttpSend(request, answer);
    if (answer.body.size() > kMaxBodyBytes) std::abort();
    if (result != platform::XmlHttpResult::kOk && !answer.body.empty()) std::abort();
    return 0;
}
