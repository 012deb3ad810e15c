/*
 * Checks that raw line settings can be composed on top of whatever a port already holds. Both
 * tests start from the same unsuitable termios2 and pass it to ComposeLineSettings; the first then
 * reads the outcome through DescribeLineSettings and also from the flag words themselves, so a
 * mistake shared by the two functions can still show. No device is opened.
 */
#include <gtest/gtest.h>

#include "serial/line_termios2.h"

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
    // Linux has no speed code for 6400 or 28800, while 4800 and 1200 have one. The lower-case
    // letters must come back in upper case.
    const Case cases[] = {{6400, 'N', 'N'}, {28800, 'n', 'N'}, {4800, 'E', 'E'}, {1200, 'o', 'O'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baud);
        termios2 t = UsedSettings();
        ASSERT_TRUE(ComposeLineSettings(t, c.baud, c.parity));
        LineSettings s = DescribeLineSettings(t);
        EXPECT_EQ(s.outputBaud, c.baud);
        EXPECT_EQ(s.inputBaud, c.baud);
        // Holds for 4800 and 1200 too: the rate goes in as a number, and the old B9600 code must
        // be gone.
        EXPECT_EQ(t.c_cflag & CBAUD, static_cast<tcflag_t>(BOTHER));
        EXPECT_EQ(s.parity, c.shown);
        EXPECT_EQ(s.dataBits, 8);
        EXPECT_EQ(s.stopBits, 1);
        EXPECT_FALSE(s.hardwareFlow);
        EXPECT_FALSE(s.softwareFlow);
        EXPECT_TRUE(s.raw);
        EXPECT_TRUE(s.receiverOn);
        EXPECT_TRUE(s.ignoresModem);
        // With both at 0 a raw read returns at once, even with no data.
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

}  // namespace
}  // namespace isp::serial
