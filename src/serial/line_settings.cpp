// Only the kernel's own terminal headers here: <termios.h> of the C library
// declares a different struct termios and cannot be mixed with termios2.
#include "serial/line_settings.h"

#include <asm/ioctls.h>

#include "serial/line_termios2.h"

// Declared by hand to keep the C library's terminal headers out; the signature must match the
// library's own.
extern "C" int ioctl(int fd, unsigned long request, ...);

namespace isp::serial {

// Changes t in place and leaves unnamed fields alone. The parity is examined first, so a refused
// one returns with t untouched.
bool ComposeLineSettings(termios2& t, uint32_t baud, char parity) {
    tcflag_t parityFlags = 0;
    switch (parity) {
        case 'N':
        case 'n':
            parityFlags = 0;
            break;
        case 'E':
        case 'e':
            parityFlags = PARENB;
            break;
        case 'O':
        case 'o':
            parityFlags = PARENB | PARODD;
            break;
        default:
            return false;
    }
    // Size and speed are fields of several bits, so old values must be cleared before new ones are
    // or-ed in. Clearing CSTOPB gives one stop bit.
    t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT) | CSIZE | CSTOPB | PARENB | PARODD | CRTSCTS);
    // BOTHER makes the kernel take the rate from c_ospeed and c_ispeed as a plain number; the
    // shifted copy does so for input.
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT) | CS8 | CREAD | CLOCAL | parityFlags;
    t.c_ospeed = baud;
    t.c_ispeed = baud;
    // Binary data must pass unchanged: ICRNL would turn 0D into 0A, and IXON would swallow 11 and
    // 13.
    t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                   IXANY | INPCK | IUCLC | IMAXBEL);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // With both at 0 a read returns at once, and 0 bytes means that nothing has arrived yet.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    return true;
}

// Starts from the driver's present settings, so fields not composed here survive.
bool ApplyLineSettings(int fd, uint32_t baud, char parity) {
    termios2 t{};
    if (ioctl(fd, TCGETS2, &t) != 0) return false;
    return ComposeLineSettings(t, baud, parity) && ioctl(fd, TCSETS2, &t) == 0;
}

LineSettings DescribeLineSettings(const termios2& t) {
    LineSettings s;
    s.outputBaud = t.c_ospeed;
    s.inputBaud = t.c_ispeed;
    // PARODD counts only while PARENB is set; alone it still reads as 'N'.
    s.parity = (t.c_cflag & PARENB) ? ((t.c_cflag & PARODD) ? 'O' : 'E') : 'N';
    switch (t.c_cflag & CSIZE) {
        case CS5:
            s.dataBits = 5;
            break;
        case CS6:
            s.dataBits = 6;
            break;
        case CS7:
            s.dataBits = 7;
            break;
        default:
            s.dataBits = 8;
            break;
    }
    s.stopBits = (t.c_cflag & CSTOPB) ? 2 : 1;
    s.hardwareFlow = (t.c_cflag & CRTSCTS) != 0;
    s.softwareFlow = (t.c_iflag & (IXON | IXOFF)) != 0;
    s.raw = !(t.c_lflag & (ECHO | ICANON | ISIG | IEXTEN)) && !(t.c_oflag & OPOST) &&
            !(t.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP));
    s.receiverOn = (t.c_cflag & CREAD) != 0;
    s.ignoresModem = (t.c_cflag & CLOCAL) != 0;
    return s;
}

std::optional<LineSettings> ReadLineSettings(int fd) {
    termios2 t{};
    if (ioctl(fd, TCGETS2, &t) != 0) return std::nullopt;
    return DescribeLineSettings(t);
}

}  // namespace isp::serial
