/*
 * Sets up the context of a run and keeps the link's device record in step with the loaded program.
 */
#include "run/run_context.h"

namespace isp {

RunContext::RunContext(Operator& op, SerialLine& line, LinkState& linkState, PackageState& package,
                       const PackageEnvironment& env, SessionState& session, RunState& run,
                       RunWindow& window, std::optional<std::string> tracePath)
    : op(op),
      line(line),
      package(package),
      env(env),
      session(session),
      run(run),
      window(window),
      link(op, line, linkState, device, std::move(tracePath)) {
    // The link must agree with the package even before the first load.
    LoadedProgramChanged();
}

StepEnd RunContext::Fail(const std::string& why) {
    // Stop outranks why, but neither replaces a reason recorded earlier.
    report.EndedBecause(Flags().StopRequest ? "stopped" : why);
    return StepEnd::EndRun;
}

void RunContext::LoadedProgramChanged() {
    device.DeviceCode = package.DeviceCode;
    device.ImageKind = package.ImageKind;
}

}  // namespace isp
