// The keeping runs that hold openings. A record made by a keeping run names
// its holder (process id and start time). One external port and protocol at
// one gateway has one keeper at a time: a second one is refused at its
// start, naming the first. A holder whose process has ended, or whose id now
// belongs to a process that started at another time, is dead: its openings
// may be taken over.
#pragma once

#include <string>

#include "portmap/kept_openings.h"

namespace portmap {

// This process as a holder.
Holder ThisProcess();
// Whether the holder's process still runs (the same process, not a later
// one with its id).
bool HolderAlive(const Holder& holder);

// What the openings kept show of the holders of one port at one gateway.
struct OpeningKey {
    std::string gateway;
    int externalPort = 0;
    IpProtocol protocol = IpProtocol::kTcp;
};

struct HolderCheck {
    Holder live;  // another keeper that still runs; empty when none
    Holder dead;  // a keeper that has ended; empty when none
};

// The holders other than self of the records of key in openings.
HolderCheck CheckHolders(const KeptOpenings& openings, const OpeningKey& key, const Holder& self);

// Makes self the holder of every record of key that a dead keeper held;
// the number of records taken over.
size_t TakeOverDead(KeptOpenings* openings, const OpeningKey& key, const Holder& self);

// The check a keeper makes at its start, under the store's lock: when
// another live keeper holds key, check->live names it and nothing changes;
// otherwise the records of a dead keeper become self's (check->dead names
// it, for one line to the user). False, with the reason in error, when the
// store could not be read or written.
bool ClaimForKeeper(const std::string& path, const OpeningKey& key, const Holder& self,
                    HolderCheck* check, std::string* error);

}  // namespace portmap
