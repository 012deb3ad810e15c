#include "console_app/console_run_host.h"

#include "console_app/prompts.h"

namespace isp::cli {

void ConsoleRunHost::AllDisable(bool) {
    // Unattended runs too can be stopped from the console.
    phase_.busy = true;
    console_.SetQuiet(true);
    state_.link.AbortFlag = false;
    state_.link.StopRequest = false;
}

void ConsoleRunHost::DisableWindow() {
    phase_.writing = true;
}

void ConsoleRunHost::EnableWindow() {
    phase_.writing = false;
}

void ConsoleRunHost::AllEnable() {
    phase_.busy = false;
    console_.SetQuiet(false);
    const int32_t result = state_.session.SessionResult;
    // Only a run that reached ISP mode and was not stopped keeps its port.
    if ((result != 4 && result != 5 && result != 6) || state_.link.StopRequest)
        port_.SetChosenPort(std::string());
    state_.link.AbortFlag = false;
    state_.link.StopRequest = false;
}

bool ConsoleRunHost::ChoosePort(bool skipScan) {
    const std::vector<bool> available = port_.CheckAvail(skipScan);
    // Nobody to answer, or the program is ending: cancelled, and the log says so.
    if (!console_.Interactive() || state_.QuitRequested || op_.Abandoned()) {
        op_.AddLine("Choose port");
        op_.SetStatus(state_.QuitRequested ? "cancelled" : "cancelled (no terminal)", 0);
        return false;
    }
    op_.FinishLog();  // the log so far comes before the list
    std::vector<ListedPort> ports;
    for (int i = 1; i <= port_.PortCount; ++i)
        ports.push_back({port_.PortNames[i], port_.DevicePathOf(port_.PortNames[i]), available[i]});
    int chosen = 0;
    const bool confirmed = ChoosePortFromList(console_, ports, slowMode_, restart_, chosen);
    op_.PromptAnswered();
    if (!confirmed) return false;
    port_.SetChosenPort(chosen == 0 ? std::string() : port_.PortNames[chosen]);
    return true;
}

void ConsoleRunHost::PortDialogCancelled() {
    slowMode_ = false;
    restart_ = false;
    port_.SetChosenPort(std::string());
}

}  // namespace isp::cli
