#include "shell/program_command.h"

namespace isp {

void RunProgramCommand(ProgramLoopState& state, ProgramCommandHost& host,
                       const ProgrammingRun& run) {
    host.HideTaskbarEntry();
    state.programIndex = 0;
    do {
        ++state.programIndex;
        if (run) run();
    } while (state.session.SessionResult == 3 && !state.stopRequest && state.programIndex != 0 &&
             state.chosenProgram == 0 && state.deviceCode != 0);

    // Ran past the last program without reaching ISP mode.
    if (!state.stopRequest && state.programIndex == 0) state.session.SessionResult = 3;
    host.ClosePort();
    // A wait left unfinished (or run out of time) is marked on its log line.
    if (state.waitBudget != 0) host.SetStatus("?", 4);
    host.EnableWindow();
    host.AllEnable();
    if (state.session.QuitWhenDone) host.QuitApplication();
    state.session.AutoMode = false;
    host.ShowTaskbarEntryAndRaise();
}

}  // namespace isp
