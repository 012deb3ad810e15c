// The values a programming run keeps for the whole process: the operator's
// program choice, how ISP mode is entered, the card address in use, the
// module-update switches, the line-speed word last handed to the device, and
// what the run learnt about the device's ISP module and program.
#pragma once

#include <cstdint>
#include <string>

#include "package/program_identity.h"

namespace isp {

struct RunState {
    // The program the operator chose in the program choice; 0 = none.  Once
    // set, every later run of the process uses it.
    uint16_t ChosenProgram = 0;
    // ISP mode is entered by restarting the device instead of by a command
    // to its running firmware.  Recomputed by every run.
    bool RestartMode = false;
    // The card address used by this run; 255 = "auto".
    uint8_t ActiveCardAddress = 255;
    // The program image holds the ISP-module update payload, not the program.
    bool ModuleUpdatePending = false;
    // This pass follows an ISP-module update in the same run.
    bool AfterModuleUpdate = false;
    // The line-speed word last handed to the device; kept from run to run.
    uint16_t SpeedWord = 0;
    // The ISP module's version as three digits ("106" is 1.06); "000" when
    // the module did not tell it.
    std::string ModuleVersion = "000";
    // The program the device holds, read by the version check.
    VersionRecord DeviceVersion;
    uint8_t Device24MHz = 0;  // 1 = the device's legacy program is a 24 MHz build
};

}  // namespace isp
