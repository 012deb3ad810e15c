// The stop signals on Windows: Ctrl+C, Ctrl+Break and the requests to end
// (the console window closed, the user logging off, the system shutting
// down) counted by a console control handler that also sets an event a wait
// watches.
#include "platform/stop_signals.h"

#include <windows.h>

#include <atomic>

#include "win32/handle_int.h"

namespace isp::platform {

namespace {

// The control handler runs on a thread of its own that Windows starts; it
// can reach only process-wide values.
std::atomic<int> gStopSignals{0};
// The stops that were the system ending the process.
std::atomic<int> gEndRequests{0};
// Set on every stop, so a wait for an answer ends at once.
HANDLE gStopEvent = nullptr;
bool gHandlerInstalled = false;

BOOL WINAPI OnControl(DWORD type) {
    switch (type) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            gStopSignals.fetch_add(1);
            if (gStopEvent) ::SetEvent(gStopEvent);
            return TRUE;  // handled: the process goes on and stops at its next wait
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            // Windows ends the process when the handler returns; the run is
            // asked to stop (during a write: to abandon it), and the few
            // seconds Windows grants let it close the port.
            gEndRequests.fetch_add(1);
            gStopSignals.fetch_add(1);
            if (gStopEvent) ::SetEvent(gStopEvent);
            ::Sleep(5000);
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

bool InstallStopSignals() {
    if (!gStopEvent) gStopEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!gHandlerInstalled) gHandlerInstalled = ::SetConsoleCtrlHandler(OnControl, TRUE) != 0;
    return gStopEvent != nullptr;
}

int TakeStopSignals() {
    return gStopSignals.exchange(0);
}

int TakeEndRequests() {
    return gEndRequests.exchange(0);
}

bool StopSignalPending() {
    return gStopSignals.load() != 0;
}

int StopHandle() {
    return gStopEvent ? IntOf(gStopEvent) : -1;
}

void ClearStopHandle() {
    if (gStopEvent) ::ResetEvent(gStopEvent);
}

void IgnoreClosedOutput() {}

}  // namespace isp::platform
