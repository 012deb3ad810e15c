// The steps of one programming run, in the order the run takes them.  Each
// works on the run's context and says how it ended; the run itself
// (RunProgramming) strings them together.
#pragma once

#include "run/run_context.h"

namespace isp {

// Program choice and load, link key, port, restart mode, card address, the
// port check of unattended runs; SessionResult 3 when the entry may begin.
StepEnd SetUp(RunContext& rc);

// Brings the device into its boot loader (its ISP module).  Next: the
// handshake follows (AbortFlag set means the entry failed or was stopped);
// EndRun: the entry itself ended the run.
StepEnd EnterIspMode(RunContext& rc);
// The report's reason when the device did not answer its way into ISP mode.
inline constexpr const char* kNoIspMode = "device did not enter ISP mode";

// Greeting and ready text, link synchronisation, fixed speed change, the ISP
// module's version, key command and option registers.  SessionResult 4 once
// the module reported ready.
StepEnd Handshake(RunContext& rc);

// Raises the line speed where the device and its module allow it.
StepEnd RaiseSpeed(RunContext& rc);

// Reads the device's program version and decides: Next programs, Closing
// restarts the device without programming, EndRun ends the run.
StepEnd VersionCheck(RunContext& rc);

// Switches to the ISP-module update payload when the device needs a newer
// module.  EndRun when the payload cannot be loaded.
StepEnd CheckModuleUpdate(RunContext& rc);

// Option bytes, erase, blank check, programming and verify.  Next: the
// closing steps follow; StartOver: the unprotect restart.
StepEnd ProgramPhase(RunContext& rc);

// Restart of the device, the success line, the default restore and the final
// result.  StartOver after an ISP-module update; otherwise EndRun.
StepEnd ClosingSteps(RunContext& rc);

// The GSM modules' default restore over their firmware's text protocol.
// Closes the port in every case; true when the module confirmed.
bool RestoreDefaultSettings(RunContext& rc);

// One programming run: the steps above, started over where a step asks for it.
void RunProgramming(RunContext& rc);

}  // namespace isp
