// The one way the POSIX side opens a file that a setting, another user or
// the system names: as a regular file or not at all.  A FIFO in its place
// is not waited on, and anything but a regular file is closed again.
#pragma once

#include <sys/types.h>

#include <string>

namespace isp::platform {

// Opens path with flags (O_NOFOLLOW among them where a symbolic link as its
// own name must not be followed), adding O_NONBLOCK and O_CLOEXEC; the
// descriptor stays non-blocking, which a regular file does not heed.  -1
// when refused, with openError the open's errno, or 0 when what opened is
// not a regular file.
int OpenRegular(const std::string& path, int flags, mode_t mode, int& openError);

}  // namespace isp::platform
