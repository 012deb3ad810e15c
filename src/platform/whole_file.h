// Whole-file reads and all-or-nothing writes (isp-pack's input and output
// files).  POSIX: src/posix/whole_file.cpp; Windows: src/win32/whole_file.cpp.
#pragma once

#include <cstdint>
#include <string>

#include "platform/bytes.h"

namespace isp::platform {

// Permission bits in the POSIX form (0755); Windows keeps none of them.
using FileModeBits = uint32_t;

// Reads the whole regular file; on failure error says why ("No such file or
// directory", "Is a directory", ...).
bool ReadWholeFile(const std::string& path, Bytes& data, std::string& error);

// Writes data to a temporary file beside path and renames it into place, so
// path is either left as it was or holds all of data.  mode gives the
// permission bits (before the umask).
bool WriteFileAtomically(const std::string& path, const Bytes& data, FileModeBits mode,
                         std::string& error);

// The permission bits of a file, or fallback when it cannot be examined.
FileModeBits FileMode(const std::string& path, FileModeBits fallback);

}  // namespace isp::platform
