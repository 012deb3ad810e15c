// Line settings of an open tty through the kernel's arbitrary-speed interface
// (termios2 with BOTHER), so every rate 115200 / divisor works, 28800 and 6400
// included.
#pragma once

#include <cstdint>
#include <optional>

namespace isp::serial {

struct LineSettings {
    uint32_t outputBaud = 0;
    uint32_t inputBaud = 0;
    char parity = 'N';  // 'N', 'E' or 'O'
    int dataBits = 8;
    int stopBits = 1;
    bool hardwareFlow = false;
    bool softwareFlow = false;
    bool raw = false;           // no echo, no line editing, no signals, no output processing
    bool receiverOn = false;    // CREAD
    bool ignoresModem = false;  // CLOCAL
};

// Sets baud (both directions), parity ('N', 'E' or 'O', either case), 8 data
// bits, 1 stop bit, no flow control, raw mode, reads that return at once.
// Every other field keeps the driver's value.  False when the parity is not
// one of these or the driver refuses.
bool ApplyLineSettings(int fd, uint32_t baud, char parity);

// The settings the driver holds now; on the master of a pseudo-terminal they
// are those of its far end.
std::optional<LineSettings> ReadLineSettings(int fd);

}  // namespace isp::serial
