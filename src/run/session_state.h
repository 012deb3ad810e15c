// The process-wide result and flags of a session: the exit code that tells an
// unattended caller how far the last programming run got, and the flags the
// command line sets for the run.  One instance lives for the whole process.
#pragma once

#include <cstdint>

namespace isp {

struct SessionState {
    // The furthest point the last programming run reached, and the exit code:
    // 0 nothing set, 1 no usable program, 2 port failed to open (unattended),
    // 3 no ISP mode, 4 ISP mode reached then ended early, 5 same program,
    // 6 closing steps done.
    int32_t SessionResult = 0;

    bool PortGiven = false;        // argument 1 is a port number from 1 to 256
    int32_t PortNumber = 0;        // that number
    bool AutoMode = false;         // unattended run: no questions, window takes no input
    bool FullAuto = false;         // failures end the application
    bool RestoreDefaults = false;  // restore the device's defaults after programming
    bool QuitWhenDone = false;     // the Program command ends the application when done
    // Nobody can answer (a console without a terminal): as in unattended
    // runs, questions count as No and the waits for the operator are bounded,
    // but the run asks as an interactive one would.
    bool OperatorAbsent = false;
};

}  // namespace isp
