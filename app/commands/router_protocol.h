// The way the commands open and close ports, as the setting 設定/Protocol
// chooses it ("auto", the default, "upnp" or "pcp"); the forwarding core
// (portmap/one_shot_openings.h) does the rest.
#pragma once

#include <string>

#include "portmap/one_shot_openings.h"

namespace key {
constexpr char kRouterProtocol[] = "//ini/設定/Protocol";
}

// The setting read; an empty or unknown value is automatic.
portmap::WayChoice ChosenRouterProtocol();
// The chosen way, with the gateway's progress on the main window's status line.
portmap::CommandRoute SettingsRoute();
