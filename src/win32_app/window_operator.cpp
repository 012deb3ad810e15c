#include "win32_app/window_operator.h"

#include "platform/clock.h"
#include "shell/log_mirror.h"
#include "win32/handle_int.h"
#include "win32_app/choice_dialogs.h"
#include "win32_app/message_boxes.h"

namespace isp::win32app {

WindowOperator::WindowOperator(ShellState& state, MainWindow& window, std::FILE* mirror)
    : state_(state), window_(window) {
    window_.Log().Grid().onLineFinished = MirrorLogLines(mirror);
}

WindowOperator::~WindowOperator() {
    window_.Log().Grid().onLineFinished = nullptr;
}

bool WindowOperator::AskOperator(const std::string& text, bool informationOnly) {
    // Once the application was asked to end, every question counts as No.
    if (state_.QuitRequested) return false;
    return AskQuestion(window_.Handle(), window_.Title(), text, informationOnly);
}

ChoiceAnswer WindowOperator::Choose(const ChoiceRequest& request) {
    if (state_.QuitRequested) return ChoiceAnswer{};
    ChoiceAnswer answer = ShowChoiceDialog(window_.Handle(), request);
    answer.ok = answer.ok && !state_.QuitRequested;
    return answer;
}

void WindowOperator::WindowPass() {
    window_.ProcessPending();
    schedule_.PassTaken(platform::TickCount());
}

void WindowOperator::LineSent() {
    if (schedule_.PassDueAfterSend(platform::TickCount())) WindowPass();
}

void WindowOperator::ProcessMessages(int wakeFd) {
    platform::TickCount();  // the 1 ms timer period for the waits below
    if (wakeFd < 0) {
        // Nothing to wait for but the window: sleep until a message comes or
        // the wait ends, then handle what came.
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, WindowPassSchedule::kIdleWaitMs,
                                    QS_ALLINPUT);
        WindowPass();
        return;
    }
    // Waiting for the port: the window's pending work when its pass is due,
    // then a wait for the port or a new message until the next pass.
    const WindowPassSchedule::Step step = schedule_.PortWait(platform::TickCount());
    if (step.windowPass) WindowPass();
    HANDLE port = platform::HandleOf(wakeFd);
    const DWORD woke =
        ::MsgWaitForMultipleObjects(1, &port, FALSE, static_cast<DWORD>(step.pollMs), QS_ALLINPUT);
    if (woke == WAIT_OBJECT_0) {
        schedule_.ByteReady(platform::TickCount());
    } else if (woke == WAIT_OBJECT_0 + 1) {
        // A message came (a click, a key, a repaint): it is handled now, or
        // the next wait would not sleep until it is.
        WindowPass();
    }
}

void WindowOperator::WaitUntil(int wakeFd, uint32_t deadlineTick) {
    const uint32_t now = platform::TickCount();
    // A pass that fell due while bytes kept coming is taken first.
    if (schedule_.PortWait(now).windowPass) WindowPass();
    const int32_t left = static_cast<int32_t>(deadlineTick - platform::TickCount());
    const DWORD timeout = left > 0 ? static_cast<DWORD>(left) : 0;
    HANDLE port = wakeFd >= 0 ? platform::HandleOf(wakeFd) : nullptr;
    const DWORD handles = port ? 1 : 0;
    // MWMO_INPUTAVAILABLE: a message already in the queue ends the wait too,
    // not only one that arrives during it.
    const DWORD woke = ::MsgWaitForMultipleObjectsEx(handles, port ? &port : nullptr, timeout,
                                                     QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (woke == WAIT_OBJECT_0 + handles) {
        WindowPass();
    } else if (port && woke == WAIT_OBJECT_0) {
        schedule_.ByteReady(platform::TickCount());
    }
}

}  // namespace isp::win32app
