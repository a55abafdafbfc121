// The keeping engines of sluicectl keep: one for IPv4 over the forwarder's
// IPv4 mapper, and, when IPv6 is kept, one for this computer's IPv6 address
// over its IPv6 mapper (pinholes, or PCP at the IPv6 gateway). While both
// are kept each event line is led by "IPv4: " or "IPv6: ".
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/ctl/ctl_command.h"
#include "app/ctl/ctl_families.h"
#include "app/ctl/open_request.h"
#include "keep/keeping_engine.h"
#include "portmap/forwarder.h"

class CtlKeepers {
  public:
    // report says one event (the family's lead already in its text).
    CtlKeepers(portmap::Forwarder& forwarder, keep::Clock clock, keep::KeepSettings settings,
               std::function<void(const keep::KeepEvent&)> report);

    // Finds the IPv6 address and way; false (said on err) when IPv6 alone is
    // kept and cannot be. Not offered alongside IPv4 is said once.
    bool StartIpv6(CtlStreams& streams, bool only);
    // Opens a port for each family kept; kCtlDone, else the exit code.
    int Open(const portmap::MappingRequest& ipv4, bool ipv4Kept, bool follow, CtlStreams& streams);
    void Tick();
    int64_t MsUntilDue() const;
    void SetLanAddress(const std::string& address);
    // Deletes what both engines hold; true when nothing is left open.
    bool Stop();

  private:
    void Report(const char* family, const keep::KeepEvent& event);
    int OpenIpv6(const portmap::MappingRequest& ipv4, CtlStreams& streams);

    portmap::Forwarder& forwarder_;
    keep::Clock clock_;
    keep::KeepSettings settings_;
    std::function<void(const keep::KeepEvent&)> report_;
    keep::KeepingEngine ipv4_;
    std::unique_ptr<keep::KeepingEngine> ipv6_;
    std::string ipv6Address_;
    bool ipv6Only_ = false;
    bool ipv4Used_ = false;
};
