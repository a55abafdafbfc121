/*
 * Fetches a page over IPv6 without stopping the caller's event handling. A detached worker thread
 * resolves the host and sends the request, while the calling thread pumps events and polls for the
 * worker's end. The two share a Fetch through a shared_ptr, guarded by its mutex, so a worker that
 * is still running after the caller gives up writes into live memory. UrlHost and IsDottedIpv4
 * first decide whether the host can be reached over IPv6 at all.
 */
#include "porttest/ipv6_page.h"

#include <memory>
#include <mutex>
#include <thread>

#include "foundation/pump.h"
#include "platform/adapters.h"
#include "platform/clock.h"
#include "platform/socket.h"
#include "platform/xmlhttp.h"

namespace {

// This bounds the name lookup. The margin is added to the caller's wait on top of the lookup and
// request limits.
constexpr int kLookupLimitMs = 5000;
constexpr int kMarginMs = 1000;
// The caller waits in 100 ms steps, and each step is slept in 10 ms slices, so the worker's end is
// noticed within about 10 ms.
constexpr int kStepMs = 100;
constexpr int kSliceMs = 10;

// What the worker brought back; shared, so that a worker left to finish
// alone writes into memory that is still there.
struct Fetch {
    std::mutex mutex;
    bool done = false;
    Ipv6PageResult result = Ipv6PageResult::kNoConnection;
    Ipv6Page page;
};

void Finish(Fetch& fetch, Ipv6PageResult result, const platform::XmlHttpAnswer& answer) {
    std::lock_guard<std::mutex> lock(fetch.mutex);
    fetch.result = result;
    fetch.page.status = answer.status;
    fetch.page.body = answer.body;
    fetch.page.error = answer.error;
    fetch.done = true;
}

void Work(const std::shared_ptr<Fetch>& fetch, const platform::XmlHttpRequest& request,
          const std::string& host) {
    platform::XmlHttpAnswer answer;
    uint32_t start = platform::TickCount();
    // A host that contains a colon is an IPv6 literal and needs no lookup.
    bool literal = host.find(':') != std::string::npos;
    if (!literal && !platform::ResolvesToIpv6(host)) {
        Finish(*fetch, Ipv6PageResult::kNoIpv6Address, answer);
        return;
    }
    // Unsigned subtraction keeps the elapsed time right even when the tick counter wraps. If the
    // lookup took over 5000 ms, nothing is sent, because the caller may already have stopped
    // waiting.
    if (platform::TickCount() - start > static_cast<uint32_t>(kLookupLimitMs)) {
        answer.error = "the name lookup took too long";
        Finish(*fetch, Ipv6PageResult::kNoConnection, answer);
        return;
    }
    platform::XmlHttpResult result = platform::XmlHttpSend(request, answer);
    Finish(*fetch,
           result == platform::XmlHttpResult::kOk ? Ipv6PageResult::kAnswered
                                                  : Ipv6PageResult::kNoConnection,
           answer);
}

bool Done(Fetch& fetch) {
    std::lock_guard<std::mutex> lock(fetch.mutex);
    return fetch.done;
}

}  // namespace

std::string UrlHost(const std::string& url) {
    size_t scheme = url.find("://");
    std::string rest = scheme == std::string::npos ? url : url.substr(scheme + 3);
    if (!rest.empty() && rest[0] == '[') {
        size_t close = rest.find(']');
        return close == std::string::npos ? std::string() : rest.substr(1, close - 1);
    }
    return rest.substr(0, rest.find_first_of(":/?#"));
}

bool IsDottedIpv4(const std::string& host) {
    uint32_t ignored = 0;
    return platform::ParseDotted(host, &ignored);
}

Ipv6PageResult FetchPageOverIpv6(const std::string& url, const std::string& sourceAddress,
                                 int limitMs, Ipv6Page* page) {
    *page = Ipv6Page();
    std::string host = UrlHost(url);
    if (host.empty() || IsDottedIpv4(host)) return Ipv6PageResult::kNoIpv6Address;
    platform::XmlHttpRequest request;
    request.url = url;
    request.sourceAddress = sourceAddress;
    request.ipv6Only = true;
    request.timeLimitMs = limitMs;
    auto fetch = std::make_shared<Fetch>();
    std::thread([fetch, request, host] { Work(fetch, request, host); }).detach();
    // With limitMs 2000, the caller waits at most 5000 + 2000 + 1000 = 8000 ms.
    int bound = kLookupLimitMs + limitMs + kMarginMs;
    for (int waited = 0; waited < bound && !Done(*fetch); waited += kStepMs) {
        PumpSleepFor(kStepMs, [&fetch](int ms) {
            for (int slept = 0; slept < ms && !Done(*fetch); slept += kSliceMs) {
                platform::SleepMs(kSliceMs);
            }
            return Done(*fetch);
        });
    }
    // If the worker is not done here, it is left running, and its later Finish writes only into
    // the shared Fetch.
    std::lock_guard<std::mutex> lock(fetch->mutex);
    if (!fetch->done) {
        page->error = "no answer within " + std::to_string(bound) + " ms";
        return Ipv6PageResult::kNoConnection;
    }
    *page = fetch->page;
    return fetch->result;
}
