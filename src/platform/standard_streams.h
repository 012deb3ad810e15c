// The process's standard streams as the front ends need them: whether a
// person sits at a terminal behind them, its width, and whole writes to
// standard error that neither a signal nor a vanished terminal can break.
#pragma once

#include <string>

namespace isp::platform {

bool StandardInputIsTerminal();
bool StandardErrorIsTerminal();

// The width of the terminal on standard error in columns; 0 when unknown.
int StandardErrorColumns();

// Writes all of text to standard error, unbuffered; a terminal that went
// away drops the rest quietly.
void WriteStandardError(const std::string& text);

}  // namespace isp::platform
