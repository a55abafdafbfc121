// "/keep PORTS PROTOCOL [LAN ports] [LAN IP|自動1|自動2|自動3] [comment]": opens
// the ports as /open does, then keeps them open (renewed, checked, re-added,
// followed to a new LAN address, found again after a router restart) until
// a signal or the end of the session. It never shows the main window. Ends
// with 1 after a clean stop with every mapping deleted; with 2 when the first
// open fails, or when a mapping stays open at the stop (the ports named).
#pragma once

#include "app/main_fields.h"

class AppUi;

// The keep timer: the first firing opens the ports, the later ones tick the
// keeping engine.
void KeepCommandTimer(AppUi& ui, MainFields& fields);

// The end of a /keep run: closes every kept port and ends the process.
void EndKeepRun(AppUi& ui);
