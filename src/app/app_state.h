// The process-wide values the application shell works with besides the
// package state.  The session result and flags are the shell's own; the
// program choice and the stop flags belong to the programming run and the
// link, and are held here until the shell is joined to their own state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "run/session_state.h"

namespace isp {

struct ShellState {
    SessionState session;

    // The operator's program choice; 0 = none.
    uint16_t ChosenProgram = 0;

    // Stop handling of the waits.
    bool AbortFlag = false;
    bool StopRequest = false;
    uint32_t WaitBudget = 0;

    // The application was asked to end: dialogs shown from now on return at
    // once as cancelled, and the message loop ends when control is back there.
    bool QuitRequested = false;
};

}  // namespace isp
