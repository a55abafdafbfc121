// The keeping engine's Mapper for a UPnP IGD router, through the program's
// IGD session (glb_ControlURL, glb_ServiceType). Add reads the granted lease
// back with GetSpecificPortMappingEntry; Check tells this computer's mapping
// from another's by its internal client; Rediscover runs UPnpInit afresh,
// since a restarted router may serve its control URL on another port.
#pragma once

#include "portmap/mapper.h"

namespace portmap {

class UpnpMapper : public Mapper {
  public:
    Transport transport() const override { return Transport::kUpnpIgd; }
    MapResult Add(MappingId id, const MappingRequest& request) override;
    MapResult Check(MappingId id, const MappingRequest& request) override;
    MapResult Remove(MappingId id, const MappingRequest& request) override;
    bool Rediscover(std::string* text) override;
};

}  // namespace portmap
