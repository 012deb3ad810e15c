// The state that program loads leave behind: the loaded program, its kind and
// identity, the device it is for, and the list of the package's programs.
// One instance lives for the whole process; tests make their own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "package/descramble_cache.h"
#include "package/image_kind.h"
#include "package/program_identity.h"
#include "platform/large_buffer.h"

namespace isp {

class ListingInProgress;

struct PackageState {
    // The loaded program.  Never cleared: a load overwrites only its own
    // length, so bytes beyond it keep what an earlier load left there.
    std::vector<uint8_t> ProgramImage = platform::ZeroedBuffer(kProgramImageSize);
    isp::ImageKind ImageKind = isp::ImageKind::None;

    uint16_t ProgramIndex = 0;  // 1-based program of the package; 0 = none
    std::string LoadedPath;     // the executable's path after a good load from the package
    uint8_t CardAddress = 255;  // 255 = "auto"; reset by every load

    VersionRecord ProgramVersion;  // identity of the loaded program
    uint8_t File24MHz = 0;         // 1 = the loaded legacy program is a 24 MHz build

    std::string ProgramInfo;   // device line, CR LF, version part
    std::string programLabel;  // the text of the main window's program label

    std::vector<std::string> ProgramList;  // one line per program of the package
    bool MultiProgram = false;             // the list holds more than one line

    uint8_t DeviceCode = 0;        // device of the loaded program; 0 = none
    uint8_t ImageDeviceCode = 0;   // device named by the program's own header; 0 = none
    uint8_t ChosenDeviceCode = 0;  // last code chosen in the device dialog
    bool DeviceChosen = false;     // a device was chosen in the dialog during this process
    bool ManualDevice = false;     // the device came from the operator, not the program

    // The package's programs descrambled by the last walk over the package,
    // for the loads that follow it.
    DescrambleCache descrambled;
    // The list still being made behind the first run (program_listing.h);
    // empty once ProgramList is complete.
    std::shared_ptr<ListingInProgress> listing;
};

}  // namespace isp
