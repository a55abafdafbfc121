// A router behind the keeping engine's Mapper, in memory: it holds mappings
// keyed by external port and protocol, lets finite leases run out on a clock
// the test moves, answers like an IGD (718 when another address holds the
// port, 714 when there is none), can refuse leases by policy, go down and
// lose every mapping as a restart does. A router that is down may cost each
// call the wait of a silent router, on the test's clock.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "portmap/mapper.h"

namespace keep_test {

enum class LeasePolicy { kAny, kOnlyPermanent, kOnlyFinite, kFiniteIsInvalid };

class FakeRouter : public portmap::Mapper {
  public:
    struct Held {
        std::string lanAddress;
        int lease = 0;
        int64_t expiresMs = -1;  // -1: permanent
    };
    using Key = std::pair<int, std::string>;

    explicit FakeRouter(int64_t* nowMs) : now_(nowMs) {}

    portmap::Transport transport() const override { return portmap::Transport::kUpnpIgd; }

    portmap::MapResult Add(portmap::MappingId, const portmap::MappingRequest& request) override {
        ++adds;
        askedLeases.push_back(request.leaseSeconds);
        if (down || moved) return Lost();
        if (!forcedAddErrors.empty()) {
            int code = forcedAddErrors.front();
            forcedAddErrors.pop_front();
            return Refused(code);
        }
        if (int code = PolicyError(request.leaseSeconds)) return Refused(code);
        Expire();
        auto found = table.find(KeyOf(request));
        if (found != table.end() && (found->second.lanAddress != request.lanAddress ||
                                     refusesRenewal))
            return Refused(718);
        int lease = request.leaseSeconds;
        if (maxLease > 0 && (lease == 0 || lease > maxLease)) lease = maxLease;
        table[KeyOf(request)] =
            Held{request.lanAddress, lease, lease > 0 ? *now_ + lease * 1000LL : -1};
        portmap::MapResult result = WithStatus(portmap::MapStatus::kOk);
        result.grantedLease = lease;
        result.externalPort = request.externalPort;
        return result;
    }

    portmap::MapResult Check(portmap::MappingId, const portmap::MappingRequest& request) override {
        ++checks;
        if (down || moved) return Lost();
        Expire();
        auto found = table.find(KeyOf(request));
        portmap::MapResult result;
        if (found == table.end()) {
            result.status = portmap::MapStatus::kMissing;
            result.errorCode = 714;
            return result;
        }
        if (found->second.lanAddress != request.lanAddress) {
            result.status = portmap::MapStatus::kConflict;
            result.holder = found->second.lanAddress;
            return result;
        }
        result.status = portmap::MapStatus::kOk;
        const Held& held = found->second;
        result.grantedLease =
            held.expiresMs < 0 ? 0 : static_cast<int>((held.expiresMs - *now_) / 1000);
        return result;
    }

    portmap::MapResult Remove(portmap::MappingId, const portmap::MappingRequest& request) override {
        ++removes;
        if (down || moved) return Lost();
        if (forceRemoveError != 0) return Refused(forceRemoveError);
        if (failRemoves > 0) {
            --failRemoves;
            return Refused(501);
        }
        Expire();
        if (table.erase(KeyOf(request)) == 0) {
            portmap::MapResult result = WithStatus(portmap::MapStatus::kMissing);
            result.errorCode = 714;
            return result;
        }
        return WithStatus(portmap::MapStatus::kOk);
    }

    bool Rediscover(std::string* text) override {
        rediscoveries.push_back(*now_);
        moved = false;
        if (down) *text = "no answer";
        if (down) *now_ += silentCallMs;
        return !down || foundWhileDown;
    }

    // A restart: every mapping is gone.
    void Restart() { table.clear(); }

    static Key KeyOf(const portmap::MappingRequest& request) {
        return {request.externalPort, request.protocol};
    }

    std::map<Key, Held> table;
    LeasePolicy policy = LeasePolicy::kAny;
    int maxLease = 0;  // > 0: leases are cut to this, and 0 becomes it
    bool down = false;
    bool moved = false;  // no answer until the engine looks for the router again
    int failRemoves = 0;
    int forceRemoveError = 0;  // every deletion refused with this code
    // 718 also for a port that points here: the router will not extend a
    // mapping it holds.
    bool refusesRenewal = false;
    bool foundWhileDown = false;  // answers the search, but no request
    int64_t silentCallMs = 0;     // the wait of each call while down
    std::deque<int> forcedAddErrors;
    int adds = 0;
    int checks = 0;
    int removes = 0;
    std::vector<int> askedLeases;
    std::vector<int64_t> rediscoveries;

  private:
    static portmap::MapResult WithStatus(portmap::MapStatus status) {
        portmap::MapResult result;
        result.status = status;
        return result;
    }
    portmap::MapResult Lost() {
        if (down) *now_ += silentCallMs;
        portmap::MapResult result = WithStatus(portmap::MapStatus::kRouterLost);
        result.text = "connection refused";
        return result;
    }
    static portmap::MapResult Refused(int code) {
        portmap::MapResult result = WithStatus(portmap::MapStatus::kRefused);
        result.errorCode = code;
        return result;
    }
    int PolicyError(int lease) const {
        if (policy == LeasePolicy::kOnlyPermanent && lease != 0) return 725;
        if (policy == LeasePolicy::kOnlyFinite && lease == 0) return 402;
        if (policy == LeasePolicy::kFiniteIsInvalid && lease != 0) return 402;
        return 0;
    }
    void Expire() {
        for (auto it = table.begin(); it != table.end();) {
            if (it->second.expiresMs >= 0 && it->second.expiresMs <= *now_)
                it = table.erase(it);
            else
                ++it;
        }
    }

    int64_t* now_;
};

}  // namespace keep_test
