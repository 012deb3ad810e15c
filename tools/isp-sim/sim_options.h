// The command line of isp-sim and the faults it can inject.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "adapter_model.h"
#include "package/image_kind.h"

namespace isp::sim {

enum class FaultType {
    DropRx,     // drop a byte received from the tool
    DropTx,     // drop a byte sent to the tool
    CorruptRx,  // flip bit 4 of a byte received
    CorruptTx,  // flip bit 4 of a byte sent
    Nak,        // answer "-" to a command
    MuteAfter,  // answer nothing from a point on
    Noise,      // send junk bytes before a reply
    Delay,      // delay replies by ms (all, or one only)
};

// Where a fault acts.
enum class FaultPlace {
    Count,    // the n-th byte or command of the whole session (n = 0: every reply, Delay only)
    Entry,    // the way into ISP mode: the first byte heard, the first reply sent
    Command,  // the n-th frame of one command (by its opcode)
};

struct Fault {
    FaultType type = FaultType::Nak;
    FaultPlace place = FaultPlace::Count;
    uint32_t n = 0;       // 1-based count (see FaultPlace)
    uint8_t command = 0;  // FaultPlace::Command: the opcode
    uint32_t ms = 0;      // Delay only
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
    std::string statsFile;  // what crossed the line and the device's own time, at the end
    bool wire = false;
    AdapterOptions adapter;  // a USB-serial adapter between device and tool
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

// One --fault text (docs/isp-sim.md): TYPE=N, delay=MS[@N], or TYPE@PLACE and
// delay=MS@PLACE with PLACE "entry" or a command NAME[#K].
bool ParseFault(const std::string& text, Fault& fault);
// The --fault text that ParseFault reads back as the same fault.
std::string FaultText(const Fault& fault);
bool ParseKind(const std::string& text, ImageKind& kind);
const char* KindName(ImageKind kind);

std::string UsageText();

}  // namespace isp::sim
