// <asm/termbits.h> clashes with <termios.h>, so this file alone uses it.
#include "line_settings.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace isp::sim {

namespace {

// Turns a speed code of c_cflag into bit/s; 0 means the code is not in this table.
uint32_t StandardBaud(unsigned int code) {
    switch (code) {
        case B50:
            return 50;
        case B75:
            return 75;
        case B110:
            return 110;
        case B134:
            return 134;
        case B150:
            return 150;
        case B200:
            return 200;
        case B300:
            return 300;
        case B600:
            return 600;
        case B1200:
            return 1200;
        case B1800:
            return 1800;
        case B2400:
            return 2400;
        case B4800:
            return 4800;
        case B9600:
            return 9600;
        case B19200:
            return 19200;
        case B38400:
            return 38400;
        case B57600:
            return 57600;
        case B115200:
            return 115200;
        case B230400:
            return 230400;
        default:
            return 0;
    }
}

}  // namespace

bool ReadLineSettings(int fd, LineSettings& settings) {
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) != 0) return false;
    const unsigned int code = t.c_cflag & CBAUD;
    // BOTHER says the speed is a plain number in c_ospeed; a code the table lacks falls back to
    // the same field.
    settings.baud = code == BOTHER ? t.c_ospeed : StandardBaud(code);
    if (code != BOTHER && settings.baud == 0) settings.baud = t.c_ospeed;
    if (!(t.c_cflag & PARENB))
        settings.parity = 'N';
    else
        settings.parity = (t.c_cflag & PARODD) ? 'O' : 'E';
    return true;
}

bool SetLineSettings(int fd, const LineSettings& settings) {
    struct termios2 t {};
    // The present settings are read first, so flags not named below keep their values.
    if (ioctl(fd, TCGETS2, &t) != 0) return false;
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF | INPCK);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // The size, parity and speed fields are emptied before new bits are set, since OR alone would
    // mix old and new values.
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CBAUD | CSTOPB);
    t.c_cflag |= CS8 | CREAD | CLOCAL | BOTHER;
    if (settings.parity == 'E') t.c_cflag |= PARENB;
    if (settings.parity == 'O') t.c_cflag |= PARENB | PARODD;
    t.c_ispeed = settings.baud;
    t.c_ospeed = settings.baud;
    // With both at 0 a read in this mode returns at once, with or without data.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    return ioctl(fd, TCSETS2, &t) == 0;
}

// The difference may be at most a 25th of the higher speed, in 64 bits so the product cannot
// overflow. 115,200 against 110,592 just passes: 4,608 * 25 = 115,200. A speed of 0 matches only
// 0.
bool SameSpeed(uint32_t a, uint32_t b) {
    const uint32_t hi = a > b ? a : b, lo = a > b ? b : a;
    return static_cast<uint64_t>(hi - lo) * 25 <= hi;
}

}  // namespace isp::sim
