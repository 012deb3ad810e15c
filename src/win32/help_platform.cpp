#include "platform/help_platform.h"

namespace isp {

// On Windows a port number names the system's own COM port of that number;
// there is no folder of port links.
const HelpPlatform& ThisSystemsHelp() {
    static const HelpPlatform help{
        "  Alone, it starts a run at once on that port,\n"
        "       asking its questions.  COM<PORT> is the port of that name in the\n"
        "       Device Manager (Ports (COM & LPT)).\n",
        "", ""};
    return help;
}

}  // namespace isp
