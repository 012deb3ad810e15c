// The process-wide state of the link to the device: wait timing, stop
// flags, the receive ring, the incoming frame and the link scrambler.  It
// lives as long as the program; nothing here is reset between runs.
#pragma once

#include <array>
#include <cstdint>

#include "config/settings.h"
#include "package/checksum16.h"
#include "protocol/hex_frame.h"
#include "protocol/link_scrambler.h"

namespace isp {

constexpr std::size_t kRxRingSize = 1024;

struct LinkState {
    uint32_t WaitBudget = 0;   // ms left of the armed wait; 0 = no wait armed
    uint32_t LastTick = 0;     // tick of the last PumpTick that counted time
    bool AbortFlag = false;    // the current run must stop
    bool StopRequest = false;  // the operator pressed Stop

    std::array<uint8_t, kRxRingSize> RxRing{};
    uint16_t RxWriteIndex = 0;
    uint16_t RxReadIndex = 0;

    HexFrameReceiver hexFrame;  // HexFrameBuffer and HexFrameCount

    LinkScrambler scrambler{config::Settings().keyStepConstant};  // LinkKey, LinkScrambling
    bool DoubleTiming = false;                                    // SetTiming doubles its count

    // The Checksum16 registers A and B: the check of the command being framed,
    // shared with the block checks of the memory compare and the writer.
    Checksum16 check;

    // The Stop command: ends every wait at its next look at the flags.
    void RequestStop() {
        WaitBudget = 0;
        AbortFlag = true;
        StopRequest = true;
    }
};

}  // namespace isp
