// Whole-file reads and all-or-nothing writes for isp-pack.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/bytes.h"

namespace isp::pack {

// Reads the whole regular file; on failure error says why ("No such file or
// directory", "Is a directory", ...).
bool ReadWholeFile(const std::string& path, Bytes& data, std::string& error);

// Writes data to a temporary file beside path and renames it into place, so
// path is either left as it was or holds all of data.  mode gives the
// permission bits (before the umask).
bool WriteFileAtomically(const std::string& path, const Bytes& data, mode_t mode,
                         std::string& error);

// The permission bits of a file, or fallback when it cannot be examined.
mode_t FileMode(const std::string& path, mode_t fallback);

}  // namespace isp::pack
