// The command line of isp-sim and the faults it can inject.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "package/image_kind.h"

namespace isp::sim {

enum class FaultType {
    DropRx,     // drop the n-th byte received from the tool
    DropTx,     // drop the n-th byte sent to the tool
    CorruptRx,  // flip bits of the n-th byte received
    CorruptTx,  // flip bits of the n-th byte sent
    Nak,        // answer "-" to the n-th command
    MuteAfter,  // answer nothing once n commands were served
    Noise,      // send junk bytes before the reply to the n-th command
    Delay,      // delay replies by ms (all, or the n-th command's only)
};

struct Fault {
    FaultType type = FaultType::Nak;
    uint32_t n = 0;   // 1-based count; 0 = every one (Delay only)
    uint32_t ms = 0;  // Delay only
};

// How the boot loader answers "Y".
enum class ModuleFormat { New, Old, Dash };

struct SimOptions {
    int deviceCode = 0;
    ImageKind kind = ImageKind::None;
    std::string linkPath;
    std::string memoryFile;
    std::string dumpFile;
    std::string moduleDumpFile;  // code 40: the module area
    std::string traceFile;
    bool wire = false;
    std::vector<Fault> faults;

    ModuleFormat moduleFormat = ModuleFormat::New;
    std::string moduleVersion = "109";  // three digits for the new format
    // Code 40: the version a module older than 1.09 has after its update.
    std::string updatedModuleVersion = "109";

    uint32_t firmwareBaud = 0;    // 0 = the device's own default
    int cardAddress = 3;          // bus cards
    int answersCode = 1;          // code 19: which of its three codes it takes (1..3)
    uint32_t clockHz = 0;         // 0 = the device's own clock
    bool protectedStart = false;  // Kind137351: protection byte not yet 0xAA
    std::vector<uint8_t> optionRegisters = {0x05, 0xA6, 0x82};  // Kind28K, Kind56K
    uint32_t bootWindowMs = 3000;  // after power-on, how long the boot loader waits
};

// Parses argv; on failure returns false with a message in error.
bool ParseOptions(int argc, const char* const* argv, SimOptions& options, std::string& error);

bool ParseFault(const std::string& text, Fault& fault);
bool ParseKind(const std::string& text, ImageKind& kind);
const char* KindName(ImageKind kind);

std::string UsageText();

}  // namespace isp::sim
