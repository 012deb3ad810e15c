// The device control block a COM port is set with: every speed the run
// uses, parity, 8N1, no flow control, and the driver's other fields kept.
#include "win32/line_settings.h"

#include <gtest/gtest.h>

namespace isp::serial {
namespace {

TEST(CommSettings, EverySpeedAndParityOfTheRun) {
    struct Case {
        uint32_t baud;
        char parity;
        BYTE expected;
    } cases[] = {
        {115200, 'N', NOPARITY}, {57600, 'N', NOPARITY},  {38400, 'N', NOPARITY},
        {28800, 'N', NOPARITY},  {19200, 'N', NOPARITY},  {9600, 'n', NOPARITY},
        {6400, 'N', NOPARITY},   {4800, 'E', EVENPARITY}, {4800, 'e', EVENPARITY},
        {1200, 'O', ODDPARITY},
    };
    for (const Case& c : cases) {
        DCB dcb{};
        // What the driver had: flow control of both kinds, 7 bits, 2 stops,
        // abort on error; and a field the tool has no say in.
        dcb.fOutxCtsFlow = dcb.fOutxDsrFlow = dcb.fOutX = dcb.fInX = TRUE;
        dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
        dcb.fAbortOnError = TRUE;
        dcb.ByteSize = 7;
        dcb.StopBits = TWOSTOPBITS;
        dcb.XonLim = 123;
        ASSERT_TRUE(FillLineSettings(dcb, c.baud, c.parity)) << c.baud << c.parity;
        EXPECT_EQ(dcb.BaudRate, c.baud);
        EXPECT_EQ(dcb.Parity, c.expected) << c.parity;
        EXPECT_EQ(dcb.fParity != 0, c.expected != NOPARITY) << c.parity;
        EXPECT_EQ(dcb.ByteSize, 8);
        EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
        EXPECT_FALSE(dcb.fOutxCtsFlow || dcb.fOutxDsrFlow || dcb.fOutX || dcb.fInX);
        EXPECT_EQ(dcb.fRtsControl, static_cast<DWORD>(RTS_CONTROL_ENABLE));
        EXPECT_FALSE(dcb.fAbortOnError);
        EXPECT_TRUE(dcb.fBinary);
        EXPECT_EQ(dcb.XonLim, 123);
    }
}

TEST(CommSettings, AnotherParityLeavesTheBlockAlone) {
    DCB dcb{};
    dcb.BaudRate = 9600;
    EXPECT_FALSE(FillLineSettings(dcb, 115200, 'M'));
    EXPECT_EQ(dcb.BaudRate, 9600u);
}

TEST(CommSettings, ReadsWaitForTheirByte) {
    const COMMTIMEOUTS t = WaitingTimeouts();
    EXPECT_EQ(t.ReadIntervalTimeout, 0u);
    EXPECT_EQ(t.ReadTotalTimeoutConstant, 0u);
    EXPECT_EQ(t.ReadTotalTimeoutMultiplier, 0u);
}

}  // namespace
}  // namespace isp::serial
