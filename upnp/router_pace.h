// How the router calls wait between their steps. The window's batch runs
// keep fixed pauses (after each search, after the router is accepted, before
// each port item), during which they show their progress; a command-line
// client takes each next step as soon as the answer it waits for is in. Both
// keep every upper bound: the time limits of the exchanges and the 20 s cap
// on the search.
#pragma once

enum class RouterPace {
    kPaused,  // the batch runs' fixed pauses
    kEvents,  // no fixed pauses: each step follows the answer it waited for
};
