#include "package/device_table.h"
#include "run/run_steps.h"

namespace isp {

namespace {

// How often one call may start over (after an ISP-module update or an
// unprotect restart) before it gives up: a device that asks for the same
// restart again and again must not keep an unattended run going for ever.
constexpr int kMaxStartsOver = 4;

// One pass: from the program load to the end of the closing steps.
StepEnd RunPass(RunContext& rc) {
    rc.report.LeavePhase(rc.op.TickCount());  // the set-up is not timed
    StepEnd end = SetUp(rc);
    if (end != StepEnd::Next) return end;
    rc.Phase(RunPhase::Entry);
    end = EnterIspMode(rc);
    if (end != StepEnd::Next) return end;
    rc.Phase(RunPhase::Handshake);
    end = Handshake(rc);
    if (end != StepEnd::Next) return end;
    rc.Phase(RunPhase::VersionCheck);
    end = VersionCheck(rc);
    if (end == StepEnd::EndRun) return end;
    if (end == StepEnd::Next) {
        end = ProgramPhase(rc);
        if (end != StepEnd::Next) return end;
    }
    rc.Phase(RunPhase::Closing);
    return ClosingSteps(rc);
}

void RunPasses(RunContext& rc) {
    for (int startsOver = 0; RunPass(rc) == StepEnd::StartOver; ++startsOver) {
        if (startsOver == kMaxStartsOver) {
            rc.Add("The run started over too often; giving up");
            rc.report.EndedBecause("started over too often");
            return;
        }
    }
}

// The facts known only at the end, and a reason for every early end that
// no step named.
void FinishReport(RunContext& rc, uint64_t waitsBefore) {
    RunReport& report = rc.report;
    report.LeavePhase(rc.op.TickCount());
    report.prescribedWaitMs = rc.link.PrescribedWaitMs() - waitsBefore;
    report.port = rc.line.ChosenPort();
    if (report.result == 5 || report.result == 6 || !report.reason.empty()) return;
    RunPhase phase;
    if (rc.Flags().StopRequest)
        report.reason = "stopped";
    else if (report.LastPhase(phase))
        report.reason = std::string("ended in phase ") + PhaseName(phase);
    else
        report.reason = "ended in the set-up";
}

}  // namespace

void RunProgramming(RunContext& rc) {
    rc.report = RunReport{};
    rc.report.start = UtcTimestamp();
    rc.run.AfterModuleUpdate = false;
    const uint64_t waitsBefore = rc.link.PrescribedWaitMs();
    RunPasses(rc);
    FinishReport(rc, waitsBefore);
}

}  // namespace isp
