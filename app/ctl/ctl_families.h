// Which address families a sluicectl command opens or closes: IPv4, and
// IPv6 as 設定/IPv6 says (off for open and close, on for keep, as for
// sluice), unless --ipv4-only or --ipv6-only names one. The IPv6 half of a
// one-shot goes the way the IPv4 half went: the router's IPv6 firewall
// (pinholes) on the UPnP way, PCP at the IPv6 gateway on the other, with the
// same requests and kept records as the switches' IPv6 half.
#pragma once

#include <string>
#include <vector>

#include "app/ctl/ctl_command.h"
#include "app/ctl/port_words.h"
#include "portmap/forwarder.h"

struct CtlFamilies {
    bool ipv4 = true;
    bool ipv6 = false;
    bool ipv6Only = false;  // IPv6 named alone: not offered is a failure
};

// --ipv4-only and --ipv6-only.
std::vector<CtlOption> FamilyOptions();

// Reads the options and 設定/IPv6 (the settings must be loaded); false,
// with error naming the fault (CP932), when both options are given or the
// setting is no value it takes.
bool ReadFamilies(const CtlArguments& arguments, bool ipv6ByDefault, CtlFamilies* families,
                  std::string* error);

// The IPv6 half of a one-shot open or close of ports (LAN ports, as the
// pinholes open them) through the forwarder's way; its report goes to err.
// false when it failed, or when IPv6 alone was asked and is not offered.
bool OpenIpv6Half(CtlStreams& streams, const portmap::Forwarder& forwarder,
                  const std::vector<PortProtocol>& ports, const CtlFamilies& families);
bool CloseIpv6Half(CtlStreams& streams, const portmap::Forwarder& forwarder,
                   const std::vector<PortProtocol>& ports, const CtlFamilies& families);
// Every kept IPv6 opening of this computer, as /closeall closes them.
bool CloseAllIpv6(CtlStreams& streams, const CtlFamilies& families);
