// Line settings of an open tty through the kernel's arbitrary-speed interface
// (termios2 with BOTHER), so every rate 115200 / divisor works, 28800 and 6400
// included.  Where that interface is missing (qemu-user answers it with
// ENOSYS) or refused, the standard speed codes of termios take over for the
// rates that have one.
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

// How applying the settings went.
enum class LineSetResult {
    Set,               // the driver holds them
    NotSet,            // the driver refused them (or the parity is unknown)
    SpeedUnavailable,  // the rate has no standard code and the arbitrary-speed interface
                       // failed: the line cannot run at it on this system
};

// The call through which settings reach the driver: ioctl(2), or a test's
// stand-in.  Returns 0 or -1 with errno set.
using LineIoctl = int (*)(int fd, unsigned long request, void* arg);
int SystemLineIoctl(int fd, unsigned long request, void* arg);

// Sets baud (both directions), parity ('N', 'E' or 'O', either case), 8 data
// bits, 1 stop bit, no flow control, raw mode, reads that return at once.
// Every other field keeps the driver's value.
LineSetResult ApplyLineSettings(int fd, uint32_t baud, char parity, LineIoctl io = SystemLineIoctl);

// Whether termios has a standard speed code for baud (B9600, B115200, ...).
bool HasStandardSpeed(uint32_t baud);

// The settings the driver holds now; on the master of a pseudo-terminal they
// are those of its far end.
std::optional<LineSettings> ReadLineSettings(int fd);

}  // namespace isp::serial
