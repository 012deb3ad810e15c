// Only the kernel's own terminal headers here: <termios.h> of the C library
// declares a different struct termios and cannot be mixed with termios2.
#include "posix/line_settings.h"

#include <asm/ioctls.h>

#include <cstring>

#include "posix/line_termios2.h"

// Declared by hand with C linkage, so no further C library header has to stand beside the
// kernel's.
extern "C" int ioctl(int fd, unsigned long request, ...);

namespace isp::serial {

// The parity switch runs before the first write to t, which is what leaves t untouched when the
// letter is unknown.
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
    // Speed and character size are multi-bit codes, so the old bits must go first; OR-ing onto
    // them would mix two codes.
    t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT) | CSIZE | CSTOPB | PARENB | PARODD | CRTSCTS);
    // BOTHER in both the output and the input position makes the kernel take the rates from
    // c_ospeed and c_ispeed, so 28800 needs no code.
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT) | CS8 | CREAD | CLOCAL | parityFlags;
    t.c_ospeed = baud;
    t.c_ispeed = baud;
    t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                   IXANY | INPCK | IUCLC | IMAXBEL);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // With ICANON off, zero in both VMIN and VTIME lets a read return at once, even with no bytes.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    return true;
}

int SystemLineIoctl(int fd, unsigned long request, void* arg) {
    return ioctl(fd, request, arg);
}

namespace {

struct StandardSpeed {
    uint32_t baud;
    tcflag_t code;
};
constexpr StandardSpeed kStandardSpeeds[] = {
    {50, B50},       {75, B75},         {110, B110},      {134, B134},     {150, B150},
    {200, B200},     {300, B300},       {600, B600},      {1200, B1200},   {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600},    {19200, B19200}, {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400}};

// 0 can mean "no code" because it is the value of B0, which the table leaves out.
tcflag_t StandardCode(uint32_t baud) {
    for (const StandardSpeed& s : kStandardSpeeds)
        if (s.baud == baud) return s.code;
    return 0;
}

// The same settings through the classic termios form and a standard speed
// code (input speed 0: the same as the output speed).
bool ApplyStandard(int fd, uint32_t baud, char parity, LineIoctl io) {
    termios old{};
    if (io(fd, TCGETS, &old) != 0) return false;
    termios2 t{};
    t.c_iflag = old.c_iflag;
    t.c_oflag = old.c_oflag;
    t.c_cflag = old.c_cflag;
    t.c_lflag = old.c_lflag;
    t.c_line = old.c_line;
    static_assert(sizeof t.c_cc == sizeof old.c_cc, "one control character table");
    std::memcpy(t.c_cc, old.c_cc, sizeof t.c_cc);
    if (!ComposeLineSettings(t, baud, parity)) return false;
    termios next = old;
    next.c_iflag = t.c_iflag;
    next.c_oflag = t.c_oflag;
    // Composing left BOTHER in the speed bits, so they are replaced by the standard code. The
    // caller has already checked that one exists; a 0 here would be B0, which hangs up the line.
    next.c_cflag = (t.c_cflag & ~(CBAUD | (CBAUD << IBSHIFT))) | StandardCode(baud);
    next.c_lflag = t.c_lflag;
    std::memcpy(next.c_cc, t.c_cc, sizeof next.c_cc);
    return io(fd, TCSETS, &next) == 0;
}

// Composes into a scratch struct for the verdict alone; the 9600 has no influence on it.
bool KnownParity(char parity) {
    termios2 scratch{};
    return ComposeLineSettings(scratch, 9600, parity);
}

}  // namespace

bool HasStandardSpeed(uint32_t baud) {
    return StandardCode(baud) != 0;
}

LineSetResult ApplyLineSettings(int fd, uint32_t baud, char parity, LineIoctl io) {
    // Checked before any driver call, so a bad parity at 28800 reports NotSet rather than
    // SpeedUnavailable.
    if (!KnownParity(parity)) return LineSetResult::NotSet;
    termios2 t{};
    if (io(fd, TCGETS2, &t) == 0 && ComposeLineSettings(t, baud, parity) &&
        io(fd, TCSETS2, &t) == 0)
        return LineSetResult::Set;
    // No arbitrary speeds here (qemu-user, a driver that refuses BOTHER).
    if (!HasStandardSpeed(baud)) return LineSetResult::SpeedUnavailable;
    // 115200 gets here after a failed termios2 attempt, while 28800 has already returned above.
    return ApplyStandard(fd, baud, parity, io) ? LineSetResult::Set : LineSetResult::NotSet;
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
    // One leftover flag is enough to deny raw; ICRNL, for instance, would turn a received 0x0D
    // into 0x0A.
    s.raw = !(t.c_lflag & (ECHO | ICANON | ISIG | IEXTEN)) && !(t.c_oflag & OPOST) &&
            !(t.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP));
    s.receiverOn = (t.c_cflag & CREAD) != 0;
    s.ignoresModem = (t.c_cflag & CLOCAL) != 0;
    return s;
}

std::optional<LineSettings> ReadLineSettings(int fd) {
    termios2 t{};
    // Asks through termios2 only, so a driver that refuses TCGETS2 gives nullopt.
    if (ioctl(fd, TCGETS2, &t) != 0) return std::nullopt;
    return DescribeLineSettings(t);
}

}  // namespace isp::serial
