// The thread's execution state: "system required" for as long as it is set
// with ES_CONTINUOUS, so neither the idle timer nor the power plan suspends
// the computer meanwhile (a closed lid or the operator still can).
#include "platform/system_sleep.h"

#include <windows.h>

namespace isp::platform {

bool HoldSystemAwake(bool held) {
    const EXECUTION_STATE state = held ? ES_CONTINUOUS | ES_SYSTEM_REQUIRED : ES_CONTINUOUS;
    return ::SetThreadExecutionState(state) != 0;
}

}  // namespace isp::platform
