// The program's keeping of port mappings, shared by /keep and the watch,
// with its own timer: one keeping engine for IPv4 over the mapper of the way
// in use (UPnP IGD or PCP/NAT-PMP), and with 設定/IPv6 on a second one that
// keeps the same ports open for this computer's global IPv6 address. Their
// events become event lines (app/keeping/event_lines.h), led by "IPv4: " and
// "IPv6: " while both families are kept. The engine is ticked from that
// timer only, never from inside a wait that dispatches timers: a tick that
// finds a router command running tries again a moment later.
#pragma once

#include <string>
#include <vector>

#include "keep/keeping_engine.h"
#include "portmap/pinhole_openings.h"

class AppUi;

// The engine's timer (a TimerId of app/sluice_app.h).
constexpr int kTimerKeep = 7;

// 設定/KeepLease and 設定/KeepCheck; a value that is no number or out of
// range gives the default, with a trace line.
keep::KeepSettings ReadKeepSettings();

// The IPv6 pinholes' lease, 設定/PinholeLease (30-86400 s). Without it, the
// IPv4 lease as far as a pinhole can last (0 and beyond a day give 86400);
// a value that is no number or out of range gives that default, with a
// trace line.
int ReadPinholeLease(int keepLease);

// Creates the engine (the router session must be up) and arms its timer.
// addressMode follows IP取得: with 1-3 the following mappings move when this
// computer's LAN address changes.
void StartKeeping(AppUi& ui, int addressMode);
bool Keeping();
// The engine; StartKeeping must have run.
keep::KeepingEngine& Keeper();

// Starts keeping IPv6 beside IPv4 (StartKeeping must have run, and a
// router command must be running): finds this computer's global IPv6
// address (設定/IPv6Address names another) and, when the IPv4 way is UPnP
// IGD, the router's IPv6 firewall. kDone when the IPv6 engine is ready;
// kNotOffered or kFailed with the reason, led by "IPv6: ". Tried once per
// run: a later call returns the first report, or OpenIpv6's not offered.
portmap::Ipv6Report StartIpv6Keeping();
// The IPv6 engine; null while IPv6 is not kept.
keep::KeepingEngine* Ipv6Keeper();
// The IPv6 address kept open now; "" while IPv6 is not kept.
std::string KeptIpv6Address();
// Opens ipv4's port for the IPv6 address through the IPv6 engine (the
// pinhole opens the LAN port); the result of the first add is in *first.
// kNotOffered (a gateway that speaks NAT-PMP only) ends the keeping of IPv6
// before anything is held: Ipv6Keeper() is null from then on, nothing has
// been said, and StartIpv6Keeping returns that report, for the caller to say
// once.
portmap::MappingId OpenIpv6(const portmap::MappingRequest& ipv4, portmap::MapResult* first);

// The timer: renewals, checks, rediscovery and the LAN address check, for
// each family.
void KeepingTick(AppUi& ui);

// Deletes every mapping both engines hold and ends the keeping; returns the
// ports left open ("8000/TCP,[2001:db8::2]:8000/TCP"), "" when none.
std::string StopKeeping(AppUi& ui);

void ResetKeepingForTests();
