// The program's keeping of port mappings: one keeping engine over the UPnP
// IGD mapper, shared by /keep and the watch, with its own timer. Its events
// become event lines (app/event_lines.h). The engine is ticked from that
// timer only, never from inside a wait that dispatches timers: a tick that
// finds a router command running tries again a moment later.
#pragma once

#include <string>
#include <vector>

#include "keep/keeping_engine.h"

class AppUi;

// The engine's timer (a TimerId of app/sluice_app.h).
constexpr int kTimerKeep = 7;

// 設定/KeepLease and 設定/KeepCheck; a value that is no number or out of
// range gives the default, with a trace line.
keep::KeepSettings ReadKeepSettings();

// Creates the engine (the router session must be up) and arms its timer.
// addressMode follows IP取得: with 1-3 the following mappings move when this
// computer's LAN address changes.
void StartKeeping(AppUi& ui, int addressMode);
bool Keeping();
// The engine; StartKeeping must have run.
keep::KeepingEngine& Keeper();

// The timer: renewals, checks, rediscovery and the LAN address check.
void KeepingTick(AppUi& ui);

// Deletes every mapping the engine holds and ends the keeping; returns the
// ports left open ("8000/TCP,8001/TCP"), "" when none.
std::string StopKeeping(AppUi& ui);

void ResetKeepingForTests();
