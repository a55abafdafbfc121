// Which keeping run keeps which port. One external port and protocol at one
// gateway has one keeper at a time: a keeping run claims each port before
// it adds it, and a second run is refused, naming the first, so that its
// stop never deletes a mapping that the first one keeps. The claims live in
// the store of openings (portmap/opening_store.h) as "keeper" records with
// their holder; the port of a keeper that has ended is taken over.
#pragma once

#include <string>

#include "portmap/mapper.h"

namespace portmap {

enum class ClaimOutcome {
    kClaimed,    // the port is this run's now
    kTakenOver,  // it was a keeper's that has ended (text names it)
    kHeld,       // another keeper that still runs holds it (text names it)
};

struct Claim {
    ClaimOutcome outcome = ClaimOutcome::kClaimed;
    std::string text;  // for the user (CP932)
};

// What the keeping engine asks before it adds a port, and tells once the
// port is gone.
class Claims {
  public:
    virtual ~Claims() = default;
    virtual Claim Take(const MappingRequest& request) = 0;
    virtual void Release(const MappingRequest& request) = 0;
};

// The claims of this process at one gateway, kept in the store at path. A
// store that cannot be read or written claims nothing and refuses nothing:
// the keeping goes on, with a trace line.
class KeeperClaims : public Claims {
  public:
    KeeperClaims(std::string path, std::string gateway);
    Claim Take(const MappingRequest& request) override;
    void Release(const MappingRequest& request) override;

  private:
    std::string path_;
    std::string gateway_;
};

}  // namespace portmap
