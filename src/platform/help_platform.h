// The parts of the help text that differ between systems: what a port
// number names, the port folder variable and the marker file's default place.
#pragma once

namespace isp {

struct HelpPlatform {
    // Lines after "PORT ... the port named COM<PORT>." saying what that is.
    const char* portNames;
    // The environment lines of ISP_PORT_DIR (empty where it is not used).
    const char* portDirVariable;
    // The environment lines only the window program reads.
    const char* windowVariables;
};

const HelpPlatform& ThisSystemsHelp();

}  // namespace isp
