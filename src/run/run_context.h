// Everything one programming run works on: the operator, the serial line,
// the link to the boot loader, the loaded program, the session flags, the
// run's own process-wide values and the window.  The steps of the run are
// functions over this context; the caller owns everything but the link.
#pragma once

#include <optional>
#include <string>

#include "package/package_reader.h"
#include "protocol/isp_link.h"
#include "run/run_report.h"
#include "run/run_state.h"
#include "run/run_window.h"
#include "run/session_state.h"

namespace isp {

// How a step of the run ended.
enum class StepEnd {
    Next,       // the run goes on with the following step
    EndRun,     // the run ends here; SessionResult tells how far it got
    Closing,    // straight to the closing steps, without programming
    StartOver,  // the run starts over from the program load (same call)
};

// The longest wait the run gives an operator; unattended runs use it where
// an interactive run would wait without limit.
constexpr uint32_t kLongestOperatorWaitMs = 180000;

class RunContext {
  public:
    // tracePath: the link trace file; nullopt reads ISP_TRACE.
    RunContext(Operator& op, SerialLine& line, LinkState& linkState, PackageState& package,
               const PackageEnvironment& env, SessionState& session, RunState& run,
               RunWindow& window, std::optional<std::string> tracePath = std::nullopt);

    Operator& op;
    SerialLine& line;
    PackageState& package;
    const PackageEnvironment& env;
    SessionState& session;
    RunState& run;
    RunWindow& window;
    LinkContext device;  // the link's view of the loaded program; see LoadedProgramChanged
    IspLink link;

    // The program's name, at the start of the lines it writes to standard
    // error.
    std::string programName = "isp";

    // The erase/program phase was entered in this pass.
    bool ProgrammingBegun = false;

    // What this run did, for the machine-readable report; RunProgramming
    // starts it afresh.
    RunReport report;

    LinkState& Flags() { return link.State(); }
    bool Aborted() { return link.State().AbortFlag; }
    uint8_t DeviceCode() const { return package.DeviceCode; }
    ImageKind Kind() const { return package.ImageKind; }

    // Brings the link's device code and memory kind in line with the loaded
    // program; called after every program load.
    void LoadedProgramChanged();

    // The budget of a wait that an interactive run leaves without limit (0);
    // unattended or with nobody to act, the longest operator wait, so a
    // production line never hangs.
    uint32_t UnlimitedBudget() const {
        return session.AutoMode || session.OperatorAbsent ? kLongestOperatorWaitMs : 0;
    }

    // Sets SessionResult, and this run's result in the report.
    void SetResult(int32_t result) {
        session.SessionResult = result;
        report.result = result;
    }
    // Ends the run: records why ("stopped" when the operator pressed Stop)
    // unless a closer reason is recorded already, and returns EndRun.
    StepEnd Fail(const std::string& why);
    // The report times phase from now on.
    void Phase(RunPhase phase) { report.EnterPhase(phase, op.TickCount()); }

    // A pause and a settling of the line (wait, then drop what came) that
    // the run prescribes; both count as prescribed waits of the link.
    void Pause(uint32_t ms) {
        op.Sleep(ms);
        link.AddPrescribedWait(ms);
    }
    void Settle(uint16_t ms) {
        line.Drain(ms);
        link.AddPrescribedWait(ms);
    }

    // The status word of the current log line, right-aligned in four columns.
    void Status(const std::string& text) { op.SetStatus(text, 4); }
    // A new log line; a line the port has for the operator goes first, so
    // that it takes no step's status word.
    void Add(const std::string& text) {
        const std::string notice = line.TakeNotice();
        if (!notice.empty()) op.AddLine(notice);
        op.AddLine(text);
    }
};

}  // namespace isp
