// Keeps the computer from going to sleep by itself (its idle timer) while a
// run goes: a laptop that suspends in the middle of a write leaves the device
// without firmware.  Windows: src/win32/system_sleep.cpp asks the system for
// it.  POSIX: src/posix/system_sleep.cpp does nothing; the Linux window takes
// a lock of its session manager, and the console is run under
// systemd-inhibit.
#pragma once

namespace isp::platform {

// held: the system stays awake from now on; false: it may sleep again.  The
// request belongs to the calling thread.  False when the system refused it.
bool HoldSystemAwake(bool held);

}  // namespace isp::platform
