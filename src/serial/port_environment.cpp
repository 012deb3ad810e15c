/*
 * Takes the port directory from the process environment and turns port names into device paths,
 * refusing unsuitable names before any join.
 */
#include "serial/port_environment.h"

#include <cstdlib>

#include "serial/port_names.h"

namespace isp::serial {

PortEnvironment PortEnvironment::FromProcess() {
    PortEnvironment env;
    if (const char* dir = std::getenv("ISP_PORT_DIR")) env.portDir = dir;
    return env;
}

std::string DevicePathOf(const std::string& name, const PortEnvironment& env) {
    if (!IsPlainPortName(name)) return {};
    // With portDir set, the name is joined unchanged, without the kernel-name lookup.
    if (!env.portDir.empty()) return env.portDir + "/" + name;
    std::string kernel = KernelNameOfCom(name);
    return env.devDir + "/" + (kernel.empty() ? name : kernel);
}

}  // namespace isp::serial
