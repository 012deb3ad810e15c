// The command line as UTF-8 texts: argv as given on POSIX; on Windows the
// wide command line, since argv there holds only what the ANSI code page
// can show (a path with other characters would not open).
#pragma once

#include <string>
#include <vector>

namespace isp::platform {

// Arguments 0 .. argc-1 (0 being the program).
std::vector<std::string> Arguments(int argc, const char* const* argv);

}  // namespace isp::platform
