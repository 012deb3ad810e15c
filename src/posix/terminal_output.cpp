#include "platform/terminal_output.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace isp::platform {

bool StandardOutputIsTerminal() {
    return ::isatty(STDOUT_FILENO) == 1;
}

int StandardOutputColumns() {
    winsize size{};
    return ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

bool EnableTerminalSequences() {
    return true;  // a POSIX terminal takes them as they come
}

}  // namespace isp::platform
