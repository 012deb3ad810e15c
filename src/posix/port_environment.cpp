#include "serial/port_environment.h"

#include <cstdlib>

#include "posix/tty_names.h"
#include "serial/port_names.h"

namespace isp::serial {

PortEnvironment PortEnvironment::FromProcess() {
    PortEnvironment env;
    if (const char* dir = std::getenv("ISP_PORT_DIR")) env.portDir = dir;
    // A stand-in for /sys (tests): the tty class and the adapters' attributes.
    if (const char* sys = std::getenv("ISP_SYS_DIR"); sys && *sys)
        env.sysTtyDir = std::string(sys) + "/class/tty";
    return env;
}

std::string DevicePathOf(const std::string& name, const PortEnvironment& env) {
    if (!IsPlainPortName(name)) return {};
    if (!env.portDir.empty()) return env.portDir + "/" + name;
    std::string kernel = KernelNameOfCom(name);
    return env.devDir + "/" + (kernel.empty() ? name : kernel);
}

}  // namespace isp::serial
