// The Program command: one programming run per program of the package, in
// package order, until a device answers one program's way into ISP mode, the
// operator stops, the package runs out or the operator has chosen a program.
// It knows the window only through ProgramCommandHost, so it runs in tests
// over scripted runs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "run/session_state.h"

namespace isp {

// The values the loop reads and writes, wherever their owners keep them.
struct ProgramLoopState {
    SessionState& session;
    uint16_t& programIndex;         // the program the next run loads; 0 = none left
    const uint16_t& chosenProgram;  // the operator's choice; 0 = none
    const uint8_t& deviceCode;      // device of the loaded program; 0 = none
    const bool& stopRequest;        // the operator pressed Stop
    const uint32_t& waitBudget;     // non-zero: the last wait was left unfinished
};

// One programming run for the program at ProgramIndex.  It leaves
// SessionResult, ProgramIndex, ChosenProgram, DeviceCode and the stop flags
// as the run ended.
using ProgrammingRun = std::function<void()>;

// What the command does to the window and the port.
class ProgramCommandHost {
  public:
    virtual ~ProgramCommandHost() = default;
    virtual void HideTaskbarEntry() = 0;
    virtual void ClosePort() = 0;
    virtual void SetStatus(const std::string& text, int width) = 0;
    virtual void EnableWindow() = 0;  // a run may have disabled the whole window
    virtual void AllEnable() = 0;
    virtual void QuitApplication() = 0;
    // Shows the task-bar entry again and brings the window to the front.
    virtual void ShowTaskbarEntryAndRaise() = 0;
};

void RunProgramCommand(ProgramLoopState& state, ProgramCommandHost& host,
                       const ProgrammingRun& run);

}  // namespace isp
