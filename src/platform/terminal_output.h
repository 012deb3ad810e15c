// Standard output as a terminal, for a display redrawn in place (the
// station's table): whether it is one, its width, and whether it takes the
// terminal's control sequences (cursor movement, colour).  POSIX:
// posix/terminal_output.cpp; Windows: win32/terminal_output.cpp.
#pragma once

namespace isp::platform {

bool StandardOutputIsTerminal();

// Its width in columns; 0 when unknown.
int StandardOutputColumns();

// Makes the terminal take control sequences where it must be asked (the
// Windows console's virtual-terminal mode); false when it cannot.
bool EnableTerminalSequences();

}  // namespace isp::platform
