// Where the port component looks for ports: the machine's devices, or a
// directory of named links that stands in for them (ISP_PORT_DIR).
#pragma once

#include <string>

namespace isp::serial {

struct PortEnvironment {
    // When not empty, the port list is this directory's entries and a port
    // name opens the entry of that name.
    std::string portDir;
    // The machine's tty devices as the kernel lists them, and their nodes.
    std::string sysTtyDir = "/sys/class/tty";
    std::string devDir = "/dev";
    // UUCP lock files ("LCK..ttyS0") that other serial programs keep;
    // empty = do not look at or make lock files.
    std::string lockDir = "/var/lock";
    // Windows: the registry key under which the FTDI driver keeps each
    // port's parameters (its LatencyTimer among them), HKLM\ or HKCU\ first.
    std::string adapterRegistryKey = "HKLM\\SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS";
    // Windows: the registry key whose string values name the serial ports,
    // HKLM\ or HKCU\ first; empty = no ports listed.
    std::string portListRegistryKey = "HKLM\\HARDWARE\\DEVICEMAP\\SERIALCOMM";

    // The machine's settings, with portDir taken from ISP_PORT_DIR.
    static PortEnvironment FromProcess();
};

// The device path that a port name opens, or empty when the name cannot name
// a port (it would leave the port directory, for example).
std::string DevicePathOf(const std::string& name, const PortEnvironment& env);

}  // namespace isp::serial
