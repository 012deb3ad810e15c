// One programming run as the Program command of a front end calls it: the
// progress line on a terminal while it goes, then its report line.
#pragma once

#include <string>

#include "run/run_context.h"
#include "shell/terminal_progress.h"

namespace isp {

struct RunOutputs {
    // Shows the progress line there (columns wide, 0: unknown); null: no
    // progress line.
    TerminalProgress::Sink progress;
    int columns = 0;
    // The file every run appends its report line to (ISP_REPORT); empty:
    // none.
    std::string reportPath;
    // The batch of a production station this run belongs to (its station
    // sets ISP_STATION_BATCH); 0: none.
    int batch = 0;
    // Names the program in the line that says a report was not written.
    std::string programName;
};

// RunProgramming with the progress line, then the report line, unless the
// call found no program left to try.
void RunAndReport(RunContext& rc, TerminalProgress& progress, const RunOutputs& outputs);

// The outputs of a run in this process: the progress line on standard
// error when showProgress and standard error is a terminal, the report file
// that ISP_REPORT names.
RunOutputs ProcessRunOutputs(bool showProgress, const std::string& programName);

}  // namespace isp
