#include "platform/ready_signal.h"

#include <windows.h>

#include "win32/handle_int.h"

namespace isp::platform {

ReadySignal::~ReadySignal() {
    if (handles_[0] >= 0) ::CloseHandle(HandleOf(handles_[0]));
}

// A manual-reset event that is set and never reset.
int ReadySignal::Handle() {
    if (handles_[0] < 0) {
        HANDLE event = ::CreateEventW(nullptr, TRUE, TRUE, nullptr);
        if (event == nullptr) return -1;
        handles_[0] = IntOf(event);
    }
    return handles_[0];
}

}  // namespace isp::platform
