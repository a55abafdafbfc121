// Asking the router for its external (WAN side) address.
#pragma once

#include <string>

// True when the last GetExternalIPAddress was answered without an address
// (miniupnpd, for one, hides a reserved WAN address so). Owned by
// wan_address.cpp; the IGD session's reset empties it.
extern bool glb_WanIPEmptyAnswer;

// Sends GetExternalIPAddress to glb_ControlURL for glb_ServiceType. True when
// the router named a non-empty address, which is left in glb_WanIP; on a
// failed action glb_WanIP keeps its earlier value and, when explanation is
// given, it receives the router's error explained (empty when there was
// none).
bool GetWANIPAdrress(std::string* explanation = nullptr);
