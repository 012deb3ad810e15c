#include <asm/ioctls.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "posix/line_termios2.h"

namespace isp::serial {
namespace {

// Settings a previous program may have left on the port: flow control, line
// editing, 7 bits, odd parity, 2 stop bits, a standard speed code.
termios2 UsedSettings() {
    termios2 t{};
    t.c_iflag = IXON | IXOFF | ICRNL | ISTRIP | INPCK;
    t.c_oflag = OPOST | ONLCR;
    t.c_cflag = B9600 | CS7 | CSTOPB | PARENB | PARODD | CRTSCTS | HUPCL;
    t.c_lflag = ECHO | ICANON | ISIG | IEXTEN;
    t.c_cc[VMIN] = 1;
    t.c_cc[VINTR] = 3;
    return t;
}

TEST(LineSettings, ComposesRateParityAndRawModeOverAnyEarlierSettings) {
    struct Case {
        uint32_t baud;
        char parity;
        char shown;
    };
    const Case cases[] = {{6400, 'N', 'N'}, {28800, 'n', 'N'}, {4800, 'E', 'E'}, {1200, 'o', 'O'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baud);
        termios2 t = UsedSettings();
        ASSERT_TRUE(ComposeLineSettings(t, c.baud, c.parity));
        LineSettings s = DescribeLineSettings(t);
        EXPECT_EQ(s.outputBaud, c.baud);
        EXPECT_EQ(s.inputBaud, c.baud);
        EXPECT_EQ(t.c_cflag & CBAUD, static_cast<tcflag_t>(BOTHER));
        EXPECT_EQ(s.parity, c.shown);
        EXPECT_EQ(s.dataBits, 8);
        EXPECT_EQ(s.stopBits, 1);
        EXPECT_FALSE(s.hardwareFlow);
        EXPECT_FALSE(s.softwareFlow);
        EXPECT_TRUE(s.raw);
        EXPECT_TRUE(s.receiverOn);
        EXPECT_TRUE(s.ignoresModem);
        EXPECT_EQ(t.c_cc[VMIN], 0);
        EXPECT_EQ(t.c_cc[VTIME], 0);
        // Fields outside the line settings keep the driver's value.
        EXPECT_TRUE(t.c_cflag & HUPCL);
        EXPECT_EQ(t.c_cc[VINTR], 3);
    }
}

TEST(LineSettings, RefusesAnUnknownParityWithoutTouchingTheSettings) {
    termios2 t = UsedSettings();
    EXPECT_FALSE(ComposeLineSettings(t, 115200, 'X'));
    EXPECT_EQ(t.c_cflag, UsedSettings().c_cflag);
    EXPECT_EQ(t.c_lflag, UsedSettings().c_lflag);
}

// A driver behind a stand-in for ioctl(2): it answers the two forms of the
// settings, or refuses either with the errno given, and keeps what was set.
struct FakeDriver {
    int getsTwoErrno = 0;  // TCGETS2
    int setsTwoErrno = 0;  // TCSETS2
    int classicErrno = 0;  // TCGETS and TCSETS
    std::vector<unsigned long> requests;
    termios2 heldTwo = UsedSettings();
    termios held{};
    bool classicSet = false;
};
FakeDriver* driver = nullptr;

int FakeIoctl(int, unsigned long request, void* arg) {
    driver->requests.push_back(request);
    int err = 0;
    if (request == TCGETS2) {
        err = driver->getsTwoErrno;
        if (!err) *static_cast<termios2*>(arg) = driver->heldTwo;
    } else if (request == TCSETS2) {
        err = driver->setsTwoErrno;
        if (!err) driver->heldTwo = *static_cast<termios2*>(arg);
    } else if (request == TCGETS) {
        err = driver->classicErrno;
        if (!err) {
            termios t{};
            t.c_iflag = driver->heldTwo.c_iflag;
            t.c_oflag = driver->heldTwo.c_oflag;
            t.c_cflag = driver->heldTwo.c_cflag;
            t.c_lflag = driver->heldTwo.c_lflag;
            for (int i = 0; i < NCCS; ++i) t.c_cc[i] = driver->heldTwo.c_cc[i];
            *static_cast<termios*>(arg) = t;
        }
    } else if (request == TCSETS) {
        err = driver->classicErrno;
        if (!err) {
            driver->held = *static_cast<termios*>(arg);
            driver->classicSet = true;
        }
    } else {
        err = ENOTTY;
    }
    if (err) errno = err;
    return err ? -1 : 0;
}

// Where the arbitrary-speed interface is missing (qemu-user answers ENOSYS)
// or refused, the standard rates still reach the driver through their speed
// codes; a rate without one is reported as unavailable, and nothing is set.
TEST(LineSettings, FallsBackToStandardSpeedCodesWhereArbitrarySpeedsFail) {
    struct Case {
        const char* what;
        int getsTwo, setsTwo, classic;
        uint32_t baud;
        char parity;
        LineSetResult result;
        tcflag_t code;  // the classic speed code set; 0 = the classic form untouched
    };
    const Case cases[] = {
        {"arbitrary speeds work", 0, 0, 0, 6400, 'N', LineSetResult::Set, 0},
        {"qemu-user, 115200", ENOSYS, ENOSYS, 0, 115200, 'N', LineSetResult::Set, B115200},
        {"qemu-user, 57600", ENOSYS, ENOSYS, 0, 57600, 'N', LineSetResult::Set, B57600},
        {"qemu-user, 4800 even", ENOSYS, ENOSYS, 0, 4800, 'E', LineSetResult::Set, B4800},
        {"qemu-user, 1200", ENOSYS, ENOSYS, 0, 1200, 'N', LineSetResult::Set, B1200},
        {"qemu-user, 6400", ENOSYS, ENOSYS, 0, 6400, 'N', LineSetResult::SpeedUnavailable, 0},
        {"qemu-user, 28800", ENOSYS, ENOSYS, 0, 28800, 'N', LineSetResult::SpeedUnavailable, 0},
        {"driver refuses BOTHER, 19200", 0, EINVAL, 0, 19200, 'N', LineSetResult::Set, B19200},
        {"driver refuses BOTHER, 28800", 0, EINVAL, 0, 28800, 'N', LineSetResult::SpeedUnavailable,
         0},
        {"no settings at all", ENOTTY, ENOTTY, ENOTTY, 9600, 'N', LineSetResult::NotSet, 0},
        {"unknown parity", 0, 0, 0, 9600, 'X', LineSetResult::NotSet, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeDriver fake;
        fake.getsTwoErrno = c.getsTwo;
        fake.setsTwoErrno = c.setsTwo;
        fake.classicErrno = c.classic;
        driver = &fake;
        EXPECT_EQ(ApplyLineSettings(3, c.baud, c.parity, FakeIoctl), c.result);
        driver = nullptr;
        EXPECT_EQ(fake.classicSet, c.code != 0);
        if (!fake.classicSet) continue;
        const termios& t = fake.held;
        EXPECT_EQ(t.c_cflag & CBAUD, c.code);
        EXPECT_EQ(t.c_cflag & (CBAUD << IBSHIFT), 0u);  // input speed follows the output
        EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_EQ(t.c_cflag & (CSTOPB | CRTSCTS), 0u);
        EXPECT_EQ((t.c_cflag & PARENB) != 0, c.parity == 'E');
        EXPECT_TRUE(t.c_cflag & HUPCL);  // other fields keep the driver's value
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u);
        EXPECT_EQ(t.c_lflag & (ECHO | ICANON | ISIG), 0u);
        EXPECT_EQ(t.c_cc[VMIN], 0);
        EXPECT_EQ(t.c_cc[VINTR], 3);
    }
}

}  // namespace
}  // namespace isp::serial
