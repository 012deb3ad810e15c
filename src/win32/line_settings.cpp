#include "win32/line_settings.h"

namespace isp::serial {

bool FillLineSettings(DCB& dcb, uint32_t baud, char parity) {
    BYTE bits;
    switch (parity) {
        case 'N':
        case 'n':
            bits = NOPARITY;
            break;
        case 'E':
        case 'e':
            bits = EVENPARITY;
            break;
        case 'O':
        case 'o':
            bits = ODDPARITY;
            break;
        default:
            return false;
    }
    dcb.DCBlength = sizeof dcb;
    dcb.BaudRate = baud;
    dcb.ByteSize = 8;
    dcb.Parity = bits;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = bits != NOPARITY;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fNull = FALSE;
    // A framing or parity error must not stop every later read until it is
    // cleared: the protocol's own checks deal with a damaged byte.
    dcb.fAbortOnError = FALSE;
    return true;
}

DCB DefaultLineBlock() {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    dcb.BaudRate = CBR_9600;
    dcb.ByteSize = 8;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    dcb.XonLim = 2048;
    dcb.XoffLim = 512;
    return dcb;
}

COMMTIMEOUTS WaitingTimeouts() {
    COMMTIMEOUTS t{};  // all zero: a read ends when its bytes have come
    return t;
}

}  // namespace isp::serial
