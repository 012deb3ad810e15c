// The parts of the help text that differ between systems: what a port
// number names, the port folder variable and the marker file's default place,
// and how a console run keeps the PC on.
#pragma once

namespace isp {

struct HelpPlatform {
    // Lines after "PORT ... the port named COM<PORT>." saying what that is.
    const char* portNames;
    // The environment lines of ISP_PORT_DIR (empty where it is not used).
    const char* portDirVariable;
    // The environment lines only the window program reads.
    const char* windowVariables;
    // What keeps the PC from sleeping or shutting down during a console run
    // (empty where the console program sees to it itself).
    const char* consoleStaysOn = "";
};

const HelpPlatform& ThisSystemsHelp();

}  // namespace isp
