// The process-wide values the application shell works with besides the
// package state: the session result and flags, the run's own values, and the
// link state whose stop flags and wait budget the Stop command sets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/link_state.h"
#include "run/run_state.h"
#include "run/session_state.h"

namespace isp {

struct ShellState {
    SessionState session;

    // The programming run's process-wide values (the program choice among them).
    RunState run;

    // Wait timing, stop flags, receive ring and link scrambler of the link
    // to the device; the Stop command and the window states set its flags.
    LinkState link;

    // The application was asked to end: dialogs shown from now on return at
    // once as cancelled, and the message loop ends when control is back there.
    bool QuitRequested = false;
};

}  // namespace isp
