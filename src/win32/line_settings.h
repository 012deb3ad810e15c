// The line settings of a COM port as Windows' device control block holds
// them: any integer speed (28,800 and 6,400 included), parity, 8 data bits,
// 1 stop bit, no flow control of either kind.
#pragma once

#include <windows.h>

#include <cstdint>

namespace isp::serial {

// Writes baud and parity ('N', 'E' or 'O', either case) into dcb with 8 data
// bits, 1 stop bit, binary mode, no XON/XOFF, no CTS/DSR flow, DTR and RTS
// raised, and no abort of reads on a line error; every other field keeps the
// value the driver gave.  False (dcb unchanged) for another parity.
bool FillLineSettings(DCB& dcb, uint32_t baud, char parity);

// A block for a port whose driver did not give its own: no flow control,
// the usual XON/XOFF characters and limits (a driver refuses equal ones).
DCB DefaultLineBlock();

// Read time-outs for a port whose one pending read waits until a byte
// comes; writes are bounded by the caller.
COMMTIMEOUTS WaitingTimeouts();

}  // namespace isp::serial
