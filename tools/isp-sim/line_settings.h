// Line speed and parity of a terminal, read and set through termios2 so that
// any speed (28,800 or 6,400 bit/s too) is seen exactly.  On a pseudo-terminal
// master these calls reach the settings that the far end (the slave) made.
#pragma once

#include <cstdint>

namespace isp::sim {

struct LineSettings {
    uint32_t baud = 0;
    char parity = 'N';  // 'N', 'E' or 'O'
    // The speed seen just before, when it differed: a byte written right
    // before the tool changed its speed may be read only after the change.
    uint32_t previousBaud = 0;
};

// Reads the speed and parity of fd; false when the call fails.
bool ReadLineSettings(int fd, LineSettings& settings);

// Puts fd into raw 8-bit mode at the given speed and parity.
bool SetLineSettings(int fd, const LineSettings& settings);

// True when two speeds are close enough for a UART to read one at the other
// (within 4 %).
bool SameSpeed(uint32_t a, uint32_t b);

}  // namespace isp::sim
