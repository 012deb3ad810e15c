/*
 * Wraps one programming run with its progress line and its report line. ProcessRunOutputs collects
 * the settings from the environment and the terminal, and RunAndReport uses them around
 * RunProgramming. A report that cannot be written only leads to a message on standard error.
 */
#include "shell/reported_run.h"

#include <cstdio>

#include "platform/environment.h"
#include "platform/standard_streams.h"
#include "protocol/block_address.h"
#include "run/run_report_json.h"
#include "run/run_steps.h"
#include "shell/command_line.h"

namespace isp {

void RunAndReport(RunContext& rc, TerminalProgress& progress, const RunOutputs& outputs) {
    if (outputs.progress) {
        // The callback holds rc by reference and is read while the run goes on. Widening
        // blocksWritten first makes the byte count a 64-bit product.
        progress.Start(outputs.progress, outputs.columns,
                       [&rc] { return uint64_t{rc.report.blocksWritten} * kBlockSize; });
    }
    RunProgramming(rc);
    // Stopped before the failure message below, which may go to the same terminal.
    progress.Stop();
    // The Program command's last call may find no program left: no run.
    if (rc.report.noRun || outputs.reportPath.empty()) return;
    std::string error;
    if (!AppendWholeLine(outputs.reportPath, RunReportJson(rc.report, outputs.batch), error)) {
        std::fprintf(stderr, "%s: report not written to %s: %s\n", outputs.programName.c_str(),
                     outputs.reportPath.c_str(), error.c_str());
    }
}

RunOutputs ProcessRunOutputs(bool showProgress, const std::string& programName) {
    RunOutputs outputs;
    // A log file or a pipe gets none of the progress line.
    if (showProgress && platform::StandardErrorIsTerminal()) {
        outputs.progress = platform::WriteStandardError;
        outputs.columns = platform::StandardErrorColumns();
    }
    if (auto report = platform::EnvironmentSetting("ISP_REPORT")) outputs.reportPath = *report;
    if (auto batch = platform::EnvironmentSetting("ISP_STATION_BATCH")) {
        int32_t number = 0;
        // Text that is no number, zero or a negative value leaves batch at 0, meaning none.
        if (ConvertInteger(*batch, number) && number > 0) outputs.batch = number;
    }
    outputs.programName = programName;
    return outputs;
}

}  // namespace isp
