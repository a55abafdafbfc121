// "/keep PORTS PROTOCOL [LAN ports] [LAN IP|自動1|自動2|自動3] [comment]": opens
// the ports as /open does, then keeps them open (renewed, checked, re-added,
// followed to a new LAN address, found again after a router restart) until
// a signal or the end of the session. With 設定/IPv6 on (its default here)
// each port is also kept open for this computer's global IPv6 address; a
// line or router that offers no IPv6 to open is said once and does not fail
// the run. It never shows the main window. Ends with 1 after a clean stop
// with every mapping deleted; with 2 when the settings are invalid, when the
// first open of either family is refused or fails (what was opened is
// deleted again), or when a mapping stays open at the stop (the ports named).
#pragma once

#include "app/main_fields.h"

class AppUi;

// The keep timer: the first firing opens the ports, the later ones tick the
// keeping engine.
void KeepCommandTimer(AppUi& ui, MainFields& fields);

// The end of a /keep run: closes every kept port and ends the process.
void EndKeepRun(AppUi& ui);
