// Whether a folder named by a setting (ISP_PORT_DIR, ISP_SYS_DIR) may stand
// in for the machine's devices or /sys.  The tool often runs as root: a
// folder that another local user can change would let that user point it at
// any device or make it write into any file.
#pragma once

#include <sys/types.h>

#include <string>

namespace isp::serial {

// Why a folder with this owner and mode is not trusted by the user user;
// empty when it is: owned by the user or by root, and writable by neither
// its group nor others.
std::string FolderDistrust(uid_t owner, mode_t mode, uid_t user);

// FolderDistrust for the folder at path (links followed) and this process's
// effective user; empty also when the folder does not exist (nothing to
// follow there, as before).
std::string FolderDistrust(const std::string& path);

// The setting name's value when it names a trusted folder; empty when unset
// or empty, and empty with one line on standard error saying why when the
// folder is not trusted.
std::string TrustedFolderSetting(const char* name);

}  // namespace isp::serial
