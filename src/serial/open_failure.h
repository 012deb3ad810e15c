// Why a port did not open, as the system's half finds it, and the one-line
// sentences that tell the operator what is wrong and what to do.
#pragma once

#include <string>

namespace isp::serial {

// How a port is named in every sentence: "port COM7 (/dev/ttyS6)".
std::string PortLabel(const std::string& path, const std::string& name);

// What the system's half found when it opened a port.
struct OpenFault {
    enum class Kind {
        kNone,       // the port is open
        kMissing,    // no device of that name
        kDenied,     // no permission; group: the device's group
        kInUse,      // another program holds it; pid and program where known
        kNotSerial,  // the name leads to something else; detail: what, or empty
        kOther,      // detail: the system's own words
        // The port opened but is closed again: the line cannot run at the
        // speed asked on this system ...
        kSpeedUnavailable,
        // ... or its first read failed (detail: the system's own words).
        kUnreadable,
    };
    Kind kind = Kind::kNone;
    // kDenied: the group that owns the device file, by name or by number where
    // it has no name; empty when unknown.
    std::string group;
    // kInUse: the holder's process number (0 when not known) and program.
    int pid = 0;
    std::string program;
    std::string detail;
};

// The fault of an open that the system refused with its error number err
// (errno, or GetLastError on Windows); group as in OpenFault.  Each system's
// half defines it for its own numbers.
OpenFault OpenFaultOf(int err, const std::string& group);

// The sentence for the operator when the port `name` at `path` did not open
// (any kind but kNone and kSpeedUnavailable, whose sentence needs the speed).
std::string OpenFaultText(const OpenFault& fault, const std::string& path, const std::string& name);

// The sentence for a port that another program holds; pid 0 and an empty
// program when the holder is not known.
std::string PortInUseText(const std::string& path, const std::string& name, int pid,
                          const std::string& program);

}  // namespace isp::serial
