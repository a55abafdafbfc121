// The keeping engine's Mapper for the router's IPv6 firewall: a mapping is a
// pinhole for request.lanAddress (an IPv6 address), known by the UniqueID
// the router holds it under. Add and Remove first ask AddPinhole again for
// the port, which answers with the id that holds it now, so a UniqueID the
// router gave to another pinhole after a restart is never renewed or
// deleted, and the own pinhole is made again. The same id for another
// address (this computer's address moved) opens a pinhole of its own, and
// the old one stays known until its Remove. Check asks GetPinholePackets,
// which changes nothing. Each pinhole is also
// kept in the store of openings, held by this run, so that a close-all after
// a crash still finds it.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "portmap/mapper.h"

namespace portmap {

class PinholeMapper : public Mapper {
  public:
    // keptFile: the store of openings (portmap/opening_store.h); "" keeps none.
    explicit PinholeMapper(std::string keptFile);

    Transport transport() const override { return Transport::kIgdPinhole; }
    MapResult Add(MappingId id, const MappingRequest& request) override;
    MapResult Check(MappingId id, const MappingRequest& request) override;
    MapResult Remove(MappingId id, const MappingRequest& request) override;
    bool Rediscover(std::string* text) override;

    // The lease a request gets: pinholes last 1 to 86400 s, never forever.
    static int PinholeLease(int asked);

  private:
    MapResult AddOwn(MappingId id, const MappingRequest& request, int lease);
    void Record(const MappingRequest& request, const std::string& uniqueId, int lease);
    void Forget(const std::string& uniqueId);

    std::string keptFile_;
    // The UniqueID of each mapping, per address opened.
    std::map<std::pair<MappingId, std::string>, std::string> uniqueIds_;
};

}  // namespace portmap
