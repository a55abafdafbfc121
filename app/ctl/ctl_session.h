// What every sluicectl command that talks to the router shares with the
// program sluice: its settings, definition and test-server files, the LAN
// address choice and the router session, found without the batch runs'
// fixed pauses.
#pragma once

#include <optional>
#include <string>

#include "app/ctl/ctl_command.h"
#include "app/ctl/port_words.h"
#include "portmap/forwarder.h"

// Reads the files an installed sluice reads: the environment is built as for
// the program sluice in this program's folder, so the settings are sluice.ini
// (beside it in a build folder, else in $XDG_CONFIG_HOME/sluice/) and the
// data folder is found relative to this program's path.
void LoadSluiceFiles();
// Builds the same environment and gives the settings file's path (CP932)
// without reading anything.
std::string SluiceSettingsFile();
// Reads the files of a sluice in folder (ending in "/") instead; "" goes back
// to this program's folder.
void SetSluiceFolderForTests(const std::string& folder);

// Starts the router session; false, with the reason on err, when no router
// answered. A router that reported no WAN address, or one that is not
// global, is used, with the reason it cannot be reached from the Internet
// on err.
bool FindRouter(CtlStreams& streams);

// Finds the way the mappings go (設定/Protocol, at the event pace); false,
// with the reason on err, when neither a router nor a gateway answered.
bool FindForwarding(CtlStreams& streams, portmap::Forwarder& forwarder);
// The forwarding core of a command that opens or closes ports.
portmap::Forwarder MakeForwarder();

// The LAN address the mappings point to, once the router is found: the
// target's fixed address, the main window's choice by an address mode
// (auto1 to auto3), or, without a target and with auto, the address this
// computer reaches the router (or the PCP/NAT-PMP gateway) from. "" with the reason (CP932) in
// *refusal when the address found may not be sent (a loopback address).
std::string TargetAddress(const std::optional<LanTarget>& target, std::string* refusal);
// The same, with the reason complained on err; false when refused.
bool ChooseTargetAddress(const std::optional<LanTarget>& target, CtlStreams& streams,
                         std::string* address);

// "sluicectl: " + text (CP932) + "\n" on err, as UTF-8 fit for a terminal;
// a failed run's error document (--json) carries it.
void Complain(CtlStreams& streams, const std::string& text);
// The same line for a warning, which no error document carries.
void Warn(CtlStreams& streams, const std::string& text);

// A text of the program or of a router (CP932) as UTF-8 without control
// characters.
std::string Utf8(const std::string& cp932);
