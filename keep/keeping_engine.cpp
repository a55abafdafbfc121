#include "keep/keeping_engine.h"

#include <algorithm>
#include <random>

#include "foundation/trace.h"
#include "keep/keep_texts.h"

namespace keep {

namespace {

constexpr int kErrorInvalidArgs = 402;
constexpr int kErrorConflict = 718;
constexpr int kErrorOnlyPermanent = 725;
// Lease fallbacks tried after the first add: 725 or 402 then 0, 402 on 0 then
// the longest finite lease. More steps would only go round in a circle.
constexpr int kMaxAddSteps = 3;
// Never renew more often than this, whatever lease the router grants.
constexpr int64_t kMinRenewalMs = 1000;

// kClosing: Close failed; neither kept nor deleted by Stop.
enum class State { kHeld, kConflict, kRefused, kClosing, kClosed };

Random SeededRandom() {
    auto engine = std::make_shared<std::mt19937>(std::random_device{}());
    return [engine] { return std::uniform_real_distribution<double>(0.0, 1.0)(*engine); };
}

// The lease to ask next after the router refused `asked`; -1 when none.
int FallbackLease(int errorCode, int asked) {
    if (errorCode == kErrorOnlyPermanent && asked != 0) return 0;
    if (errorCode == kErrorInvalidArgs) return asked != 0 ? 0 : kMaxLeaseSeconds;
    return -1;
}

}  // namespace

KeepSettings ClampSettings(KeepSettings wanted, std::vector<std::string>* notes) {
    KeepSettings settings = wanted;
    bool leaseOk = wanted.leaseSeconds == 0 || (wanted.leaseSeconds >= wanted.shortestLease &&
                                                wanted.leaseSeconds <= kMaxLeaseSeconds);
    if (!leaseOk) {
        settings.leaseSeconds = kDefaultLeaseSeconds;
        if (notes)
            notes->push_back("KeepLease " + std::to_string(wanted.leaseSeconds) +
                             " out of range, 3600 used");
    }
    if (wanted.checkSeconds < kMinCheckSeconds || wanted.checkSeconds > kMaxCheckSeconds) {
        settings.checkSeconds = kDefaultCheckSeconds;
        if (notes)
            notes->push_back("KeepCheck " + std::to_string(wanted.checkSeconds) +
                             " out of range, 60 used");
    }
    return settings;
}

struct KeepingEngine::Impl {
    struct Entry {
        portmap::MappingId id = 0;
        portmap::MappingRequest request;
        bool follow = false;
        State state = State::kRefused;
        int64_t renewAt = -1;  // -1: no renewal due (a permanent mapping)
        bool renewalRefusedSaid = false;  // said once until a renewal goes through
    };

    portmap::Mapper& mapper;
    portmap::Claims* claims = nullptr;
    Clock clock;
    KeepSettings settings;
    EventSink sink;
    Random random;
    std::vector<Entry> entries;
    portmap::MappingId nextId = 1;
    int64_t nextCheck = 0;
    bool lost = false;
    // The loss was said (kRouterLost) and the router has not answered since.
    bool lostSaid = false;
    // Whether the router answered a request since it was last found: a
    // router that is found but answers nothing keeps the back-off growing.
    bool answeredSinceFound = true;
    bool stopped = false;
    int64_t backoffMs = kFirstBackoffMs;
    int64_t nextRediscover = 0;
    std::string lanAddress;

    Impl(portmap::Mapper& m, Clock c, KeepSettings s, EventSink e, Random r)
        : mapper(m), clock(std::move(c)), settings(s), sink(std::move(e)), random(std::move(r)) {
        if (!random) random = SeededRandom();
        nextCheck = clock() + settings.checkSeconds * 1000LL;
    }

    void Emit(EventKind kind, const Entry* entry, const portmap::MapResult& result,
              const std::string& text) {
        Trace("KeepEvent", text, static_cast<int>(kind));
        if (!sink) return;
        KeepEvent event;
        event.kind = kind;
        if (entry) {
            event.id = entry->id;
            event.request = entry->request;
        }
        event.result = result;
        event.text = text;
        sink(event);
    }

    void ScheduleRenewal(Entry& entry, const portmap::MapResult& result) {
        int granted = result.grantedLease >= 0 ? result.grantedLease : entry.request.leaseSeconds;
        if (granted <= 0) {
            entry.renewAt = -1;
            return;
        }
        double share = 0.5 + 0.125 * std::clamp(random(), 0.0, 1.0);
        int64_t delay =
            std::max<int64_t>(kMinRenewalMs, static_cast<int64_t>(granted * 1000.0 * share));
        entry.renewAt = clock() + delay;
    }

    // Adds the entry's mapping, falling back on the lease the router takes;
    // a 718 is read back to tell this computer's mapping from another's.
    portmap::MapResult AddWithFallback(Entry& entry) {
        portmap::MapResult result;
        for (int step = 0; step < kMaxAddSteps; ++step) {
            result = mapper.Add(entry.id, entry.request);
            if (result.status != portmap::MapStatus::kRefused) break;
            if (result.errorCode == kErrorConflict) return ReadBackConflict(entry, result);
            int next = FallbackLease(result.errorCode, entry.request.leaseSeconds);
            if (next < 0) break;
            Trace("Keep lease refused", std::to_string(entry.request.leaseSeconds),
                  result.errorCode);
            entry.request.leaseSeconds = next;
        }
        return result;
    }

    // A 718 for a mapping the router shows pointing here: the router will
    // not extend it in place, so it is deleted and added again. The check's
    // remaining lease is never taken as a grant.
    portmap::MapResult ReadBackConflict(Entry& entry, const portmap::MapResult& refused) {
        portmap::MapResult check = mapper.Check(entry.id, entry.request);
        if (check.status == portmap::MapStatus::kConflict ||
            check.status == portmap::MapStatus::kRouterLost)
            return check;
        if (check.status != portmap::MapStatus::kOk) return refused;
        Trace("Keep 718 on our own mapping, added again", PortText(entry.request));
        portmap::MapResult removed = mapper.Remove(entry.id, entry.request);
        if (removed.status != portmap::MapStatus::kOk &&
            removed.status != portmap::MapStatus::kMissing)
            return removed.status == portmap::MapStatus::kRouterLost ? removed : refused;
        return mapper.Add(entry.id, entry.request);
    }

    // Applies an add's result to the entry; true when the router holds it.
    // Claims the entry's port; false, with the refusal said and in *result,
    // when another keeping run keeps it.
    bool Claimed(Entry& entry, portmap::MapResult* result) {
        if (!claims) return true;
        portmap::Claim claim = claims->Take(entry.request);
        if (claim.outcome == portmap::ClaimOutcome::kTakenOver)
            Emit(EventKind::kTakenOver, &entry, *result, claim.text);
        if (claim.outcome != portmap::ClaimOutcome::kHeld) return true;
        result->status = portmap::MapStatus::kHeld;
        result->text = claim.text;
        Emit(EventKind::kOpenFailed, &entry, *result, OpenFailedText(entry.request, *result));
        return false;
    }

    void Release(const Entry& entry) {
        if (claims) claims->Release(entry.request);
    }

    bool Apply(Entry& entry, const portmap::MapResult& result, EventKind success) {
        if (result.status != portmap::MapStatus::kRouterLost) Answered();
        switch (result.status) {
            case portmap::MapStatus::kOk:
                entry.state = State::kHeld;
                entry.renewalRefusedSaid = false;
                ScheduleRenewal(entry, result);
                Emit(success, &entry, result, SuccessText(success, entry.request, result));
                return true;
            case portmap::MapStatus::kConflict:
                if (entry.state != State::kConflict)
                    Emit(EventKind::kConflict, &entry, result, ConflictText(entry.request, result));
                entry.state = State::kConflict;
                return false;
            case portmap::MapStatus::kRouterLost:
                LoseRouter(result);
                return false;
            default:
                if (entry.state != State::kHeld) {
                    entry.state = State::kRefused;
                    Emit(EventKind::kOpenFailed, &entry, result,
                         OpenFailedText(entry.request, result));
                } else {
                    Trace("Keep add refused", PortText(entry.request), result.errorCode);
                    if (success == EventKind::kRenewed && !entry.renewalRefusedSaid)
                        Emit(EventKind::kRenewFailed, &entry, result,
                             RenewFailedText(entry.request, result));
                    entry.renewalRefusedSaid |= success == EventKind::kRenewed;
                    entry.renewAt = clock() + settings.checkSeconds * 1000LL;
                }
                return false;
        }
    }

    bool HoldsAny() const {
        return std::any_of(entries.begin(), entries.end(), [](const Entry& entry) {
            return entry.state == State::kHeld || entry.state == State::kConflict;
        });
    }

    // The router answered a request: a loss said before ends here.
    void Answered() {
        answeredSinceFound = true;
        if (!lostSaid) return;
        lostSaid = false;
        portmap::MapResult found;
        found.status = portmap::MapStatus::kOk;
        Emit(EventKind::kRouterFound, nullptr, found, RouterFoundText());
    }

    // The back-off starts again at 5 s only when the router answered since
    // it was last found; the search is said once, and only when there are
    // mappings to make again.
    void LoseRouter(const portmap::MapResult& result) {
        if (lost) return;
        lost = true;
        backoffMs = answeredSinceFound ? kFirstBackoffMs : std::min(backoffMs * 2, kMaxBackoffMs);
        nextRediscover = clock() + backoffMs;
        if (lostSaid || !HoldsAny()) {
            Trace("Keep router lost", result.text, static_cast<int>(backoffMs / 1000));
            return;
        }
        lostSaid = true;
        Emit(EventKind::kRouterLost, nullptr, result, RouterLostText(result));
    }

    void TryRediscover() {
        std::string text;
        if (!mapper.Rediscover(&text)) {
            Trace("Keep rediscovery failed", text, static_cast<int>(backoffMs / 1000));
            backoffMs = std::min(backoffMs * 2, kMaxBackoffMs);
            nextRediscover = clock() + backoffMs;
            return;
        }
        lost = false;
        answeredSinceFound = false;
        for (Entry& entry : entries) {
            if (lost) return;
            if (entry.state == State::kHeld || entry.state == State::kConflict)
                Apply(entry, AddWithFallback(entry), EventKind::kReAdded);
        }
        nextCheck = clock() + settings.checkSeconds * 1000LL;
    }

    void CheckOne(Entry& entry) {
        portmap::MapResult result = mapper.Check(entry.id, entry.request);
        if (result.status != portmap::MapStatus::kRouterLost) Answered();
        switch (result.status) {
            case portmap::MapStatus::kMissing:
                Apply(entry, AddWithFallback(entry), EventKind::kReAdded);
                break;
            case portmap::MapStatus::kConflict:
                Apply(entry, result, EventKind::kReAdded);
                break;
            case portmap::MapStatus::kRouterLost:
                LoseRouter(result);
                break;
            case portmap::MapStatus::kOk:
                if (entry.state == State::kConflict)
                    Apply(entry, AddWithFallback(entry), EventKind::kReAdded);
                break;
            default:
                Trace("Keep check refused", PortText(entry.request), result.errorCode);
        }
    }

    void RunChecks() {
        nextCheck = clock() + settings.checkSeconds * 1000LL;
        for (Entry& entry : entries) {
            if (lost) return;
            if (entry.state == State::kHeld || entry.state == State::kConflict) CheckOne(entry);
        }
    }

    void RunRenewals() {
        for (Entry& entry : entries) {
            if (lost) return;
            if (entry.state != State::kHeld || entry.renewAt < 0 || clock() < entry.renewAt)
                continue;
            Apply(entry, AddWithFallback(entry), EventKind::kRenewed);
        }
    }

    // Deletes the mapping when the router still shows it pointing here;
    // true when it is gone from the router or was never ours.
    // A router that refuses the lookup itself cannot tell: the mapping this
    // run added is deleted as the router keys it. A gateway whose lookup
    // makes the mapping again (PCP, NAT-PMP) is not asked first: that would
    // renew the mapping just before its deletion, which the gateway keys by
    // this mapping's own nonce or this computer's internal port, so it never
    // deletes another computer's mapping.
    bool RemoveIfOurs(Entry& entry, const portmap::MappingRequest& request,
                      portmap::MapResult* last) {
        if (!mapper.CheckMakesAgain()) {
            portmap::MapResult check = mapper.Check(entry.id, request);
            *last = check;
            if (check.status == portmap::MapStatus::kConflict) return true;
            if (check.status == portmap::MapStatus::kRouterLost) return false;
            if (check.status == portmap::MapStatus::kMissing) return true;
        }
        portmap::MapResult removed = mapper.Remove(entry.id, request);
        *last = removed;
        return removed.status == portmap::MapStatus::kOk ||
               removed.status == portmap::MapStatus::kMissing;
    }

    // Tries again only while the router answers.
    bool RemoveWithTries(Entry& entry, const portmap::MappingRequest& request,
                         portmap::MapResult* last) {
        for (int attempt = 0; attempt < kRemoveTries; ++attempt) {
            if (RemoveIfOurs(entry, request, last)) return true;
            Trace("Keep remove failed", PortText(request), attempt + 1);
            if (last->status == portmap::MapStatus::kRouterLost) return false;
        }
        return false;
    }

    // Deletes one held mapping at the stop; a router found gone (*sought: it
    // was looked for once already) is looked for once, and stays lost when
    // it is not found or does not answer after.
    bool RemoveAtStop(Entry& entry, bool* sought, portmap::MapResult* last) {
        if (lost) {
            last->status = portmap::MapStatus::kRouterLost;
            return false;
        }
        if (RemoveWithTries(entry, entry.request, last)) return true;
        if (last->status != portmap::MapStatus::kRouterLost) return false;
        std::string text;
        bool found = !*sought && mapper.Rediscover(&text);
        *sought = true;
        if (found && RemoveWithTries(entry, entry.request, last)) return true;
        lost = last->status == portmap::MapStatus::kRouterLost;
        return false;
    }

    void MoveTo(Entry& entry, const std::string& address) {
        portmap::MappingRequest old = entry.request;
        entry.request.lanAddress = address;
        portmap::MapResult added = AddWithFallback(entry);
        if (added.status == portmap::MapStatus::kConflict && added.holder == old.lanAddress) {
            // The router keys a mapping by its external port: the old one
            // must go before the new one can be added.
            portmap::MapResult last;
            if (RemoveWithTries(entry, old, &last)) added = AddWithFallback(entry);
        }
        if (added.status == portmap::MapStatus::kOk) {
            entry.state = State::kHeld;
            ScheduleRenewal(entry, added);
            Emit(EventKind::kAddressChanged, &entry, added, AddressChangedText(old, entry.request));
            portmap::MapResult last;
            RemoveIfOurs(entry, old, &last);
            return;
        }
        Apply(entry, added, EventKind::kAddressChanged);
    }
};

KeepingEngine::KeepingEngine(portmap::Mapper& mapper, Clock clock, KeepSettings settings,
                             EventSink sink, Random random)
    : impl_(std::make_unique<Impl>(mapper, std::move(clock), ClampSettings(settings, nullptr),
                                   std::move(sink), std::move(random))) {}

KeepingEngine::~KeepingEngine() = default;

portmap::MappingId KeepingEngine::Open(const portmap::MappingRequest& request, bool followAddress,
                                       portmap::MapResult* first) {
    Impl::Entry entry;
    entry.id = impl_->nextId++;
    entry.request = request;
    entry.request.leaseSeconds = impl_->settings.leaseSeconds;
    entry.follow = followAddress;
    if (followAddress && impl_->lanAddress.empty()) impl_->lanAddress = request.lanAddress;
    impl_->entries.push_back(entry);
    Impl::Entry& stored = impl_->entries.back();
    portmap::MapResult result;
    if (!impl_->Claimed(stored, &result)) {
        // Another keeping run keeps the port: nothing is sent.
    } else if (impl_->lost) {
        result.status = portmap::MapStatus::kRouterLost;
        impl_->Emit(EventKind::kOpenFailed, &stored, result,
                    OpenFailedText(stored.request, result));
    } else {
        result = impl_->AddWithFallback(stored);
        if (result.status == portmap::MapStatus::kRouterLost)
            impl_->Emit(EventKind::kOpenFailed, &stored, result,
                        OpenFailedText(stored.request, result));
        impl_->Apply(stored, result, EventKind::kOpened);
    }
    if (first) *first = result;
    return stored.id;
}

void KeepingEngine::Tick() {
    Impl& d = *impl_;
    if (d.stopped) return;
    if (d.lost) {
        if (d.clock() >= d.nextRediscover) d.TryRediscover();
        return;
    }
    d.RunRenewals();
    if (!d.lost && d.clock() >= d.nextCheck) d.RunChecks();
}

int64_t KeepingEngine::MsUntilDue() const {
    const Impl& d = *impl_;
    int64_t due = d.lost ? d.nextRediscover : d.nextCheck;
    if (!d.lost) {
        for (const Impl::Entry& entry : d.entries) {
            if (entry.state == State::kHeld && entry.renewAt >= 0)
                due = std::min(due, entry.renewAt);
        }
    }
    return std::max<int64_t>(0, due - d.clock());
}

void KeepingEngine::SetLanAddress(const std::string& address) {
    Impl& d = *impl_;
    if (address.empty() || address == d.lanAddress || d.stopped) return;
    std::string old = d.lanAddress;
    d.lanAddress = address;
    if (old.empty()) return;
    Trace("Keep LAN address changed", old + " -> " + address);
    for (Impl::Entry& entry : d.entries) {
        if (!entry.follow || entry.request.lanAddress != old) continue;
        if (d.lost || entry.state != State::kHeld) {
            entry.request.lanAddress = address;  // added for the new address once found
            continue;
        }
        d.MoveTo(entry, address);
    }
}

bool KeepingEngine::Close(portmap::MappingId id) {
    Impl& d = *impl_;
    for (Impl::Entry& entry : d.entries) {
        if (entry.id != id) continue;
        if (entry.state != State::kHeld && entry.state != State::kClosing) {
            entry.state = State::kClosed;
            return true;
        }
        portmap::MapResult last;
        if (!d.RemoveIfOurs(entry, entry.request, &last)) {
            Trace("Keep close failed", PortText(entry.request), last.errorCode);
            entry.state = State::kClosing;
            return false;
        }
        entry.state = State::kClosed;
        d.Release(entry);
        d.Emit(EventKind::kClosed, &entry, last, ClosedText(entry.request));
        return true;
    }
    return true;
}

std::vector<portmap::MappingRequest> KeepingEngine::Stop() {
    Impl& d = *impl_;
    std::vector<portmap::MappingRequest> leftOpen;
    if (d.stopped) return leftOpen;
    d.stopped = true;
    // The router is looked for once at most: it may have moved since the
    // last tick without the engine noticing.
    bool sought = d.lost;
    std::string text;
    if (d.lost && d.HoldsAny() && d.mapper.Rediscover(&text)) d.lost = false;
    for (Impl::Entry& entry : d.entries) {
        if (entry.state != State::kHeld) {
            d.Release(entry);
            continue;
        }
        portmap::MapResult last;
        bool gone = d.RemoveAtStop(entry, &sought, &last);
        if (gone) {
            d.Release(entry);
            d.Emit(EventKind::kClosed, &entry, last, ClosedText(entry.request));
        } else {
            leftOpen.push_back(entry.request);
            d.Emit(EventKind::kCloseFailed, &entry, last, CloseFailedText(entry.request));
        }
        entry.state = State::kClosed;
    }
    return leftOpen;
}

void KeepingEngine::SetClaims(portmap::Claims* claims) {
    impl_->claims = claims;
}

bool KeepingEngine::Holds(portmap::MappingId id) const {
    for (const Impl::Entry& entry : impl_->entries) {
        if (entry.id == id) return entry.state == State::kHeld;
    }
    return false;
}

bool KeepingEngine::RouterLost() const {
    return impl_->lost;
}

size_t KeepingEngine::HeldCount() const {
    size_t held = 0;
    for (const Impl::Entry& entry : impl_->entries) held += entry.state == State::kHeld ? 1 : 0;
    return held;
}

}  // namespace keep
