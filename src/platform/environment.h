// The environment settings that steer the tool (ISP_PORT_DIR, ISP_REPORT, ...).
#pragma once

#include <optional>
#include <string>

namespace isp::platform {

// The value of the environment variable name; nullopt when it is not set.
// On POSIX a process started with raised rights (set-user-ID or
// set-group-ID) sees none of them: a setting there could point a privileged
// write at any file.
std::optional<std::string> EnvironmentSetting(const char* name);

}  // namespace isp::platform
