// The files isp-sim writes at the user's word (--trace, --dump, --stats):
// opened without following a symbolic link as the file's own name and
// without waiting on a FIFO, and only when they are regular files, so a
// link another user planted in a shared folder is not truncated through.
#pragma once

#include <cstdio>
#include <string>

namespace isp::sim {

// Creates or empties the file; nullptr when it cannot be opened or is not
// a regular file (errno says why; ELOOP for a link).
std::FILE* OpenOutputFile(const std::string& path);

// Writes data as the file's whole content; false on any failure.
bool WriteOutputFile(const std::string& path, const std::string& data);

}  // namespace isp::sim
