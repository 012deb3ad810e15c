#include "serial/port_environment.h"

#include <cstdlib>

#include "serial/port_names.h"

namespace isp::serial {

// On Windows a port name is a device of its own; ISP_PORT_DIR is not used
// (a test points a COM name of the wine prefix at its device instead).
PortEnvironment PortEnvironment::FromProcess() {
    PortEnvironment env;
    env.sysTtyDir.clear();
    env.devDir.clear();
    env.lockDir.clear();
    return env;
}

// The device namespace opens every COM port, COM10 and above included.
std::string DevicePathOf(const std::string& name, const PortEnvironment&) {
    if (!IsPlainPortName(name) || name.find('\\') != std::string::npos ||
        name.find(':') != std::string::npos)
        return {};
    return "\\\\.\\" + name;
}

}  // namespace isp::serial
