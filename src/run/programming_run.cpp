#include "run/run_steps.h"

namespace isp {

namespace {

// How often one call may start over (after an ISP-module update or an
// unprotect restart) before it gives up: a device that asks for the same
// restart again and again must not keep an unattended run going for ever.
constexpr int kMaxStartsOver = 4;

// One pass: from the program load to the end of the closing steps.
StepEnd RunPass(RunContext& rc) {
    StepEnd end = SetUp(rc);
    if (end != StepEnd::Next) return end;
    end = EnterIspMode(rc);
    if (end != StepEnd::Next) return end;
    end = Handshake(rc);
    if (end != StepEnd::Next) return end;
    end = VersionCheck(rc);
    if (end == StepEnd::EndRun) return end;
    if (end == StepEnd::Next) {
        end = ProgramPhase(rc);
        if (end != StepEnd::Next) return end;
    }
    return ClosingSteps(rc);
}

}  // namespace

void Programowanie(RunContext& rc) {
    rc.run.AfterModuleUpdate = false;
    for (int startsOver = 0; RunPass(rc) == StepEnd::StartOver; ++startsOver) {
        if (startsOver == kMaxStartsOver) {
            rc.Add("The run started over too often; giving up");
            return;
        }
    }
}

}  // namespace isp
