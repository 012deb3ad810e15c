// The command-line rules of the program: the port number of argument 1, the
// mode words of argument 2 and what they start.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/bytes.h"

namespace isp {

// Converts a whole text to a 32-bit integer: leading blanks and a sign are
// allowed, and "$" introduces a hexadecimal number.  False when the text has
// anything else or the number does not fit.
bool ConvertInteger(const std::string& text, int32_t& value);

// What the command line (arguments after the program's own path) asks for.
struct CommandLine {
    bool portGiven = false;
    int32_t portNumber = 0;
    std::string modeWord;     // argument 2 in upper case, when there are exactly two
    bool startRun = false;    // start the Program command at once on the given port
    bool unattended = false;  // AutoMode for that run
    bool fullAuto = false;
    bool restoreDefaults = false;
    // With an unusable package the application ends at once.
    bool endOnLoadFailure = false;
    bool restartOnly = false;  // the single argument RST
};

CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The port a number names: "COM" and the number in decimal.
std::string PortName(int32_t number);

}  // namespace isp
