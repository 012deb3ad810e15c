/*
 * Turns the fault found while opening a port into one sentence that names the port and, where
 * possible, the remedy. OpenFaultText picks the sentence by kind and leaves ports in use to
 * PortInUseText, which can also be called without a fault. Both name the port through PortLabel.
 */
#include "serial/open_failure.h"

namespace isp::serial {

std::string PortLabel(const std::string& path, const std::string& name) {
    return "port " + name + " (" + path + ")";
}

std::string OpenFaultText(const OpenFault& fault, const std::string& path,
                          const std::string& name) {
    const std::string port = PortLabel(path, name);
    switch (fault.kind) {
        case OpenFault::Kind::kMissing:
            return port +
                   " does not exist: check the port number and that the adapter is plugged in";
        case OpenFault::Kind::kDenied:
            // Membership of root's group is no advice to give; a group
            // without a name is named by its number.
            if (fault.group.empty() || fault.group == "root" || fault.group == "0")
                return "permission denied on " + port +
                       ": ask the administrator for read and write access to " + path;
            // The -a matters: without it usermod would replace the user's other supplementary
            // groups. A new membership takes effect only at the next login.
            return "permission denied on " + port + ": add the user to group " + fault.group +
                   " (sudo usermod -aG " + fault.group + " $USER), then log in again";
        case OpenFault::Kind::kInUse:
            return PortInUseText(path, name, fault.pid, fault.program);
        case OpenFault::Kind::kNotSerial:
            return port + " is not a serial port" +
                   (fault.detail.empty() ? std::string() : " (" + fault.detail + ")") +
                   ": check the port name";
        case OpenFault::Kind::kUnreadable:
            return port + " cannot be read: " + fault.detail;
        // Listed by name instead of under a default, so a compiler can warn when a new kind is not
        // handled.
        case OpenFault::Kind::kNone:
        case OpenFault::Kind::kSpeedUnavailable:
        case OpenFault::Kind::kOther:
            break;
    }
    return port + " cannot be opened: " + fault.detail;
}

std::string PortInUseText(const std::string& path, const std::string& name, int pid,
                          const std::string& program) {
    // Process 1234 of "term" gives " (term, process 1234)", without a program " (process 1234)".
    // With pid 0 the holder stays empty, even if a program is given.
    std::string holder;
    if (pid > 0)
        holder = " (" + (program.empty() ? std::string() : program + ", ") + "process " +
                 std::to_string(pid) + ")";
    return PortLabel(path, name) + " is in use by another program" + holder +
           ": close it and try again";
}

}  // namespace isp::serial
