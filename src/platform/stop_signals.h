// The stop keys and the requests to end as the process receives them:
// Ctrl+C, and SIGTERM and SIGHUP on POSIX; Ctrl+Break and the console
// window closed, the user logging off or the system shutting down on
// Windows.  A handler that does nothing else counts each one and wakes
// whatever waits on the stop handle, so a wait that starts just after a stop
// does not sleep through it.  One set per process.  POSIX:
// posix/stop_signals.cpp; Windows: win32/stop_signals.cpp.
#pragma once

namespace isp::platform {

// Installs the handlers; a second call changes nothing.  False when no stop
// handle could be made: the stops are counted all the same.
bool InstallStopSignals();

// The stops since the last call.
int TakeStopSignals();
// Of those stops, the ones that were the system ending the process (Windows:
// the console window closed, the user logging off, the system shutting
// down), since the last call; always 0 on POSIX, where SIGTERM and SIGHUP
// stay plain stops.
int TakeEndRequests();
// A stop came that TakeStopSignals has not taken yet.
bool StopSignalPending();

// Has input (POSIX: a pipe's read end) or is signalled (Windows: an event)
// from a stop until ClearStopHandle; -1: none.
int StopHandle();
// Empties the stop handle once it woke a wait.
void ClearStopHandle();

// A reader of standard output that goes away (isp 7 FULLAUTO | head) does
// not end the process in the middle of writing a device: writes to it fail
// quietly instead.  Nothing to do on Windows.
void IgnoreClosedOutput();

}  // namespace isp::platform
