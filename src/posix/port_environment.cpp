#include "serial/port_environment.h"

#include "posix/trusted_folder.h"
#include "posix/tty_names.h"
#include "serial/port_names.h"

namespace isp::serial {

PortEnvironment PortEnvironment::FromProcess() {
    PortEnvironment env;
    // Either folder is ignored (one line on standard error) when another
    // local user could change it.
    env.portDir = TrustedFolderSetting("ISP_PORT_DIR");
    // A stand-in for /sys (tests): the tty class and the adapters' attributes.
    if (const std::string sys = TrustedFolderSetting("ISP_SYS_DIR"); !sys.empty())
        env.sysTtyDir = sys + "/class/tty";
    return env;
}

std::string DevicePathOf(const std::string& name, const PortEnvironment& env) {
    if (!IsPlainPortName(name)) return {};
    if (!env.portDir.empty()) return env.portDir + "/" + name;
    std::string kernel = KernelNameOfCom(name);
    return env.devDir + "/" + (kernel.empty() ? name : kernel);
}

}  // namespace isp::serial
