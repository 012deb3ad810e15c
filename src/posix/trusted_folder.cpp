/*
 * Decides by owner and write bits whether a folder named by a setting may be used. The setting
 * lookup runs the path check, which hands the stat result and the effective user to the
 * owner-and-mode check; an empty reason means accepted.
 */
#include "posix/trusted_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/environment.h"
#include "platform/standard_streams.h"

namespace isp::serial {

std::string FolderDistrust(uid_t owner, mode_t mode, uid_t user) {
    if (owner != user && owner != 0) return "the folder belongs to another user";
    // Mode 0777 stops here, while 0775 passes this test and gets the group reason.
    if (mode & S_IWOTH) return "the folder is writable by other users";
    if (mode & S_IWGRP) return "the folder is writable by its group";
    return {};
}

std::string FolderDistrust(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return FolderDistrust(st.st_uid, st.st_mode, ::geteuid());
}

std::string TrustedFolderSetting(const char* name) {
    const auto value = platform::EnvironmentSetting(name);
    if (!value || value->empty()) return {};
    const std::string why = FolderDistrust(*value);
    if (why.empty()) return *value;
    platform::WriteStandardError("isp: " + std::string(name) + "=" + *value + " ignored: " + why +
                                 "\n");
    return {};
}

}  // namespace isp::serial
