// Nothing to ask on POSIX without a session bus: the Linux window takes a
// logind lock itself, and the console, a static program, is run under
// systemd-inhibit where the computer might sleep.
#include "platform/system_sleep.h"

namespace isp::platform {

bool HoldSystemAwake(bool held) {
    (void)held;
    return true;
}

}  // namespace isp::platform
