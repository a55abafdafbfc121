/*
 * Decides which keeping run holds each port at a gateway by reading the holder named in each kept
 * record. A holder is alive only when its pid still has the start time recorded, so a reused pid
 * counts as dead. CheckHolders and TakeOverDead skip records that have no holder or are held by
 * self. ClaimForKeeper runs both inside one UpdateKeptOpenings call, so the check and the takeover
 * see the same file under its lock.
 */
#include "portmap/opening_holders.h"

#include "platform/processes.h"
#include "portmap/opening_store.h"

namespace portmap {

namespace {

// Records match whatever their way or family; an empty gateway matches only an empty key gateway.
bool Matches(const KeptOpening& opening, const OpeningKey& key) {
    return opening.gateway == key.gateway && opening.externalPort == key.externalPort &&
           opening.protocol == key.protocol;
}

}  // namespace

Holder ThisProcess() {
    Holder self;
    self.pid = platform::CurrentProcessId();
    self.started = platform::ProcessStartTime(self.pid);
    return self;
}

bool HolderAlive(const Holder& holder) {
    if (holder.Empty()) return false;
    uint64_t started = platform::ProcessStartTime(holder.pid);
    // A start time of 0 is taken as no such process.
    return started != 0 && started == holder.started;
}

HolderCheck CheckHolders(const KeptOpenings& openings, const OpeningKey& key, const Holder& self) {
    HolderCheck check;
    for (const KeptOpening& opening : openings.records) {
        if (!Matches(opening, key) || opening.holder.Empty() || opening.holder == self) continue;
        // With several other holders, the last one seen of each kind is the one reported.
        if (HolderAlive(opening.holder))
            check.live = opening.holder;
        else
            check.dead = opening.holder;
    }
    return check;
}

size_t TakeOverDead(KeptOpenings* openings, const OpeningKey& key, const Holder& self) {
    size_t taken = 0;
    for (KeptOpening& opening : openings->records) {
        if (!Matches(opening, key) || opening.holder.Empty() || opening.holder == self ||
            HolderAlive(opening.holder))
            continue;
        opening.holder = self;
        ++taken;
    }
    return taken;
}

bool ClaimForKeeper(const std::string& path, const OpeningKey& key, const Holder& self,
                    HolderCheck* check, std::string* error) {
    *check = HolderCheck();
    return UpdateKeptOpenings(
        path,
        [&](KeptOpenings& openings) {
            *check = CheckHolders(openings, key, self);
            // When a live keeper holds the key nothing is edited, so the store is not rewritten.
            if (check->live.Empty()) TakeOverDead(&openings, key, self);
        },
        error);
}

}  // namespace portmap
