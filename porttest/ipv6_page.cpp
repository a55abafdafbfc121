#include "porttest/ipv6_page.h"

#include <atomic>
#include <thread>

#include "foundation/pump.h"
#include "net/url.h"
#include "platform/clock.h"
#include "platform/xmlhttp.h"

namespace {

constexpr int kStepMs = 100;
constexpr int kSliceMs = 10;

}  // namespace

bool IsDottedIpv4(const std::string& host) {
    int dots = 0;
    int digits = 0;
    for (char c : host) {
        if (c == '.') {
            if (digits == 0) return false;
            ++dots;
            digits = 0;
        } else if (c >= '0' && c <= '9' && digits < 3) {
            ++digits;
        } else {
            return false;
        }
    }
    return dots == 3 && digits > 0;
}

Ipv6PageResult FetchPageOverIpv6(const std::string& url, const std::string& sourceAddress,
                                 int limitMs, Ipv6Page* page) {
    *page = Ipv6Page();
    if (IsDottedIpv4(ParseUrl(url.c_str(), "80").host)) return Ipv6PageResult::kNoIpv6Address;
    platform::XmlHttpRequest request;
    request.url = url;
    request.sourceAddress = sourceAddress;
    request.ipv6Only = true;
    request.timeLimitMs = limitMs;
    platform::XmlHttpAnswer answer;
    platform::XmlHttpResult result = platform::XmlHttpResult::kSendFailed;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        result = platform::XmlHttpSend(request, answer);
        done = true;
    });
    while (!done) {
        PumpSleepFor(kStepMs, [&done](int ms) {
            for (int slept = 0; slept < ms && !done; slept += kSliceMs) platform::SleepMs(kSliceMs);
            return done.load();
        });
    }
    worker.join();
    page->status = answer.status;
    page->body = answer.body;
    page->error = answer.error;
    if (result == platform::XmlHttpResult::kNoAddress) return Ipv6PageResult::kNoIpv6Address;
    if (result != platform::XmlHttpResult::kOk) return Ipv6PageResult::kNoConnection;
    return Ipv6PageResult::kAnswered;
}
