// The file an event stream is written to (ISP_EVENTS): a regular file that
// grows line by line, or a FIFO (Windows: also a named pipe) that line
// software reads as the lines come.  POSIX: posix/event_file.cpp; Windows:
// win32/event_file.cpp.
#pragma once

#include <cstdio>
#include <string>

namespace isp::platform {

// Opens path for appending: a regular file (created for its owner only when
// missing; a symbolic link as its own name is refused) or a FIFO that a
// reader has open.  A FIFO without a reader is refused at once rather than
// waited on.  nullptr with error saying why when it cannot be opened.
std::FILE* OpenEventFile(const std::string& path, std::string& error);

}  // namespace isp::platform
