#include "window/window_run_host.h"

namespace isp {

bool WindowRunHost::ChoosePort(bool skipScan) {
    // Once the application was asked to end, a dialog counts as cancelled.
    if (state_.QuitRequested) return false;
    return portDialog_.Show(skipScan) && !state_.QuitRequested;
}

void WindowRunHost::PortDialogCancelled() {
    portDialog_.ClearOptions();
    window_.SetCheckBoxChecked(WindowCheckBox::ManualProgramSelect, false);
    portDialog_.ForgetPort();
}

void WindowRunHost::ShowTaskbarWindow() {
    window_.RaiseWindow();
}

}  // namespace isp
