// Text from a delivery or a device as a terminal may be given it.  Such text
// is Latin-1 (a program header's free text, a device's answer, the status
// log built from them): a control byte in it could move the cursor, change
// the terminal's state or start an escape sequence.
#pragma once

#include <string>

namespace isp {

// text with every control shown as '?': the C0 controls 0x00-0x1F (a line
// holds no tab or end of line of its own; the writer ends the line), DEL
// 0x7F and the C1 controls 0x80-0x9F, the C1 controls in their UTF-8 form
// (C2 80 to C2 9F) too, as one '?' each.  Printable ASCII and printable
// Latin-1 (0xA0-0xFF) are kept byte for byte.
std::string TerminalSafe(const std::string& text);

}  // namespace isp
