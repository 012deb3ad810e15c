// The kernel's termios2 form of the line settings.  Include only where the C
// library's <termios.h> is not included: the two declare different structs.
#pragma once

#include <asm/termbits.h>

#include <cstdint>

#include "posix/line_settings.h"

namespace isp::serial {

// Rewrites t for baud (both directions, any rate), parity 'N', 'E' or 'O'
// (either case), 8 data bits, 1 stop bit, no flow control, raw mode and reads
// that return at once; every other field keeps its value.  False, with t
// unchanged, for any other parity.
bool ComposeLineSettings(termios2& t, uint32_t baud, char parity);

// The settings that t describes.
LineSettings DescribeLineSettings(const termios2& t);

}  // namespace isp::serial
