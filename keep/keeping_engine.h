// The keeping engine: holds a set of wanted port mappings open on a router
// through one Mapper. It renews each mapping at a random point between 1/2
// and 5/8 of the lease the router granted, checks every mapping at a fixed
// interval and re-adds one the router lost, finds the router again after a
// lost connection (backing off from 5 s to 5 min, without giving up, and
// starting again at 5 s only once the router has answered a request), moves
// the mappings that follow this computer's LAN address when it changes, and
// at the stop deletes only what this run added or holds.
//
// It has no timer of its own and never waits apart from the Mapper's bounded
// calls: the caller ticks it with the time passed in through the injected
// clock, and never from inside a message-pumping wait. A caller whose router
// command is running skips the tick and ticks again later. Events go to one
// sink as user texts without a timestamp; the caller adds one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "portmap/keeper_claims.h"
#include "portmap/mapper.h"

namespace keep {

// Milliseconds of a monotonic clock (never wraps in practice).
using Clock = std::function<int64_t()>;
// A uniform draw in [0, 1), for the renewal point.
using Random = std::function<double()>;

constexpr int kDefaultLeaseSeconds = 3600;
constexpr int kMinLeaseSeconds = 120;
constexpr int kMaxLeaseSeconds = 604800;
constexpr int kDefaultCheckSeconds = 60;
constexpr int kMinCheckSeconds = 10;
constexpr int kMaxCheckSeconds = 3600;
constexpr int64_t kFirstBackoffMs = 5000;
constexpr int64_t kMaxBackoffMs = 300000;
// Deletions tried per mapping at the stop, while the router answers, before
// it counts as left open.
constexpr int kRemoveTries = 3;

struct KeepSettings {
    int leaseSeconds = kDefaultLeaseSeconds;  // 0, or shortestLease-604800
    int checkSeconds = kDefaultCheckSeconds;  // 10-3600
    // The shortest lease taken: a pinhole may be leased for less than the
    // routers' port mappings take.
    int shortestLease = kMinLeaseSeconds;
};

// The settings with each out-of-range value replaced by its default; each
// replacement is described in *notes (trace lines, not user texts).
KeepSettings ClampSettings(KeepSettings wanted, std::vector<std::string>* notes);

enum class EventKind {
    kOpened,          // first add succeeded (result.grantedLease)
    kOpenFailed,      // first add refused (result.status / errorCode / text)
    kRenewed,         // renewal add succeeded (result.grantedLease)
    kRenewFailed,     // the router refused the renewal (said once until one succeeds)
    kReAdded,         // re-added after the router lost it, or after a restart
    kRouterLost,      // no answer while mappings are held; rediscovery begins
    kRouterFound,     // the router lost before answered again
    kAddressChanged,  // the LAN address changed (text names old and new)
    kConflict,        // the port points at another computer (result.holder)
    kClosed,          // deleted at the stop (or found already gone)
    kCloseFailed,     // still open after kRemoveTries deletions, or the router is gone
    kTakenOver,       // the port was a keeper's that has ended; this run keeps it
};

struct KeepEvent {
    EventKind kind = EventKind::kOpened;
    portmap::MappingId id = 0;  // 0 for router-wide events
    portmap::MappingRequest request;
    portmap::MapResult result;
    std::string text;  // the user text (CP932), without a timestamp
};

// Called from inside the engine's calls: it must not call the engine back.
using EventSink = std::function<void(const KeepEvent&)>;

class KeepingEngine {
  public:
    // mapper must outlive the engine. A null random uses a seeded generator.
    KeepingEngine(portmap::Mapper& mapper, Clock clock, KeepSettings settings, EventSink sink,
                  Random random = nullptr);
    ~KeepingEngine();
    KeepingEngine(const KeepingEngine&) = delete;
    KeepingEngine& operator=(const KeepingEngine&) = delete;

    // Wants a mapping and adds it at once (request.leaseSeconds is replaced
    // by the engine's lease). With followAddress, the mapping moves with
    // SetLanAddress. Returns its id (never 0); the result of the first add
    // is in *first when given. A mapping whose first add failed is not held
    // (Holds false) and is never tried again nor deleted; when the router did
    // not answer, the ticks search for it for the mappings held before.
    portmap::MappingId Open(const portmap::MappingRequest& request, bool followAddress,
                            portmap::MapResult* first = nullptr);

    // Does what is due at the clock's time: rediscovery, renewals, checks.
    void Tick();
    // Milliseconds from now until the next tick has work; 0 when due.
    int64_t MsUntilDue() const;

    // This computer's LAN address as the address mode computes it now; the
    // following mappings are added for the new address, then deleted for the
    // old one. Empty or unchanged does nothing.
    void SetLanAddress(const std::string& address);

    // Deletes one mapping this run holds, with one try (a mapping the router
    // no longer holds, or that another computer holds, counts as gone); from
    // then on it is neither renewed nor checked. true when it is gone, or
    // was never held; false when it stays: the caller may try again, and
    // Stop leaves it to the caller.
    bool Close(portmap::MappingId id);

    // Deletes every mapping this run holds (kRemoveTries tries each while
    // the router answers; a mapping the router no longer holds counts as
    // deleted; a port another computer holds is left alone). A router that
    // does not answer is looked for once: when it is not found, every
    // mapping not yet deleted is left open without another call, so a stop
    // of any size costs a few router waits at most. Returns the mappings
    // left open. After Stop the engine holds nothing and Tick does nothing.
    std::vector<portmap::MappingRequest> Stop();

    // The claims this run makes on the ports it keeps (kept by the caller):
    // Open claims a port before adding it and refuses one another keeping
    // run keeps (MapStatus::kHeld); a port gone at Close or Stop is given
    // up. Without claims every port is taken.
    void SetClaims(portmap::Claims* claims);

    // Whether the router holds mapping id for this run.
    bool Holds(portmap::MappingId id) const;
    bool RouterLost() const;
    size_t HeldCount() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace keep
